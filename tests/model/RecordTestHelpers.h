/*
 * Parses JSON literals into objects, with an empty object for malformed or non-object text, and
 * prints objects as compact JSON.
 */
#pragma once
// Small helpers shared by the record tests.
#include "QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <ostream>

using namespace Qt::StringLiterals;

inline QJsonObject parseObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
