#pragma once
// Readable Qt values in GoogleTest failure messages: a QString shows as its quoted text
// instead of a dump of its bytes.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
