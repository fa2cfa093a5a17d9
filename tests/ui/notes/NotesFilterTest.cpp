/*
 * Checks the notes filter at three levels: the text match alone as a table, the wording of the
 * count, and the model on top of a changing source list. The last test is one sequence, in which
 * each count depends on the edits before it.
 */
#include "NotesFilterModel.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using namespace corvinta;

struct MatchCase
{
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    QString note;
    QString search;
    bool shown;
};

class NotesMatch : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(NotesMatch, ContainsIgnoringCase)
{
    const MatchCase& c = GetParam();
    // The locale is fixed, so the case rules don't vary with the machine's language settings.
    EXPECT_EQ(NotesFilterModel::matches(c.note, c.search, QLocale(QLocale::English)), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NotesMatch,
    ::testing::Values(MatchCase{"EmptySearchShowsAll", u"anything"_qs, u""_qs, true},
                      MatchCase{"Substring", u"call the vendor"_qs, u"vend"_qs, true},
                      MatchCase{"CapitalsFindLowerCase", u"budget review"_qs, u"BUDGET"_qs, true},
                      MatchCase{"AccentedCapitals", u"réunion équipe"_qs, u"ÉQUIPE"_qs, true},
                      MatchCase{"NoMatch", u"budget review"_qs, u"hiring"_qs, false},
                      MatchCase{"OneSpaceFindsTextsWithSpaces", u"two words"_qs, u" "_qs, true},
                      MatchCase{"OneSpaceSkipsOneWord", u"single"_qs, u" "_qs, false},
                      MatchCase{"SearchNotTrimmed", u"budget"_qs, u" budget"_qs, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotesCount, SingularOnlyForOne)
{
    // Zero takes the plural.
    EXPECT_EQ(NotesFilterModel::countText(0), u"0 notes"_qs);
    EXPECT_EQ(NotesFilterModel::countText(1), u"1 note"_qs);
    EXPECT_EQ(NotesFilterModel::countText(2), u"2 notes"_qs);
}

TEST(NotesFilterModel, KeepsTheListOrderAndFollowsItsChanges)
{
    QStandardItemModel notes;
    notes.setItemRoleNames({{Qt::UserRole + 1, "text"}, {Qt::UserRole + 2, "noteId"}});
    const auto add = [&notes](const QString& text, int row) {
        // The model takes ownership of the item once it is inserted.
        auto* item = new QStandardItem;
        item->setData(text, Qt::UserRole + 1);
        notes.insertRow(row, item);
    };
    add(u"Call the vendor"_qs, 0);
    add(u"Budget draft"_qs, 1);
    add(u"vendor contract"_qs, 2);

    NotesFilterModel filter;
    // Attached before the source is set, so the switch to the source is checked too; a broken
    // model signal or index ends the program.
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
    filter.setSourceModel(&notes);
    EXPECT_EQ(filter.count(), 3);

    filter.setSearchText(u"VENDOR"_qs);
    ASSERT_EQ(filter.count(), 2);
    EXPECT_EQ(filter.index(0, 0).data(Qt::UserRole + 1).toString(), u"Call the vendor"_qs);
    EXPECT_EQ(filter.index(1, 0).data(Qt::UserRole + 1).toString(), u"vendor contract"_qs);

    add(u"new vendor note"_qs, 0); // a new note goes to the head and matches
    ASSERT_EQ(filter.count(), 3);
    EXPECT_EQ(filter.index(0, 0).data(Qt::UserRole + 1).toString(), u"new vendor note"_qs);
    // The insertion at the head moved "Call the vendor" to source row 1, so this edit takes it out
    // of the matches.
    notes.item(1)->setData(u"Called them"_qs, Qt::UserRole + 1); // an edit that no longer matches
    EXPECT_EQ(filter.count(), 2);
    // Removes "new vendor note", which leaves "vendor contract" as the one match.
    notes.removeRow(0);
    EXPECT_EQ(filter.count(), 1);

    // A null search shows everything again: the edited note, the budget draft and the contract.
    filter.setSearchText(QString());
    EXPECT_EQ(filter.count(), 3);
}
