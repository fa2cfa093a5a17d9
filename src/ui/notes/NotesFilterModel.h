#pragma once
// The notes the quick-notes screen shows: the application's note list, in its order, narrowed
// to the notes whose text holds the search text (letter case ignored the locale's way; the
// search text is not trimmed, so spaces are sought too). An empty search text shows every note.
//
//   NotesFilterModel { sourceModel: appState.notesModel; searchText: field.text }
//
// The source model is read through its "text" role. Main thread only.
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QtQmlIntegration>

namespace corvinta {

class NotesFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit NotesFilterModel(QObject* parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    int count() const { return rowCount(); }

    // Whether a note's text is shown for a search text.
    static bool matches(const QString& noteText, const QString& searchText, const QLocale& locale);
    // The header's count of every note: "0 notes", "1 note", "2 notes".
    Q_INVOKABLE static QString countText(int count);

Q_SIGNALS:
    void searchTextChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void findTextRole();

    QString m_searchText;
    QString m_foldedSearchText;
    int m_textRole = -1;
    QLocale m_locale;
};

} // namespace corvinta
