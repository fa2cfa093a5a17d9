#pragma once
// Text helpers shared by every service. "Characters" here are user-perceived characters
// (grapheme clusters, as ICU finds them): an emoji with a skin tone or a flag counts as one, and
// no cut ever splits one. Pure functions, safe from any thread.
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

namespace corvinta::text {

// Number of grapheme clusters in text.
qsizetype graphemeCount(QStringView text);

// The first n grapheme clusters of text (the whole text when it has fewer).
QString graphemePrefix(QStringView text, qsizetype n);

// The grapheme clusters of text, in order, as views into it.
QList<QStringView> graphemeClusters(QStringView text);

// Words separated by spaces.
int wordCount(const QString& text);

// Code-unit position n grapheme clusters before / after position pos (clamped to the ends).
qsizetype graphemesBefore(QStringView text, qsizetype pos, qsizetype n);
qsizetype graphemesAfter(QStringView text, qsizetype pos, qsizetype n);

// Case-insensitive containment in the given locale: both texts lower-cased with the locale's
// rules (Turkish dotless i, for example), then a plain substring test.
bool localizedContains(const QString& haystack, const QString& needle, const QLocale& locale);

// Reasoning blocks out of model text: every complete "<think>…</think>" block removed, then
// only the text before a "<think>" that is still open kept. cleanFinal also trims white space
// and line breaks at both ends; partial texts are not trimmed.
QString cleanPartial(const QString& raw);
QString cleanFinal(const QString& raw);

} // namespace corvinta::text
