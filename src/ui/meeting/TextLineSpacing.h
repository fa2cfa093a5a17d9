#pragma once
// Extra space between the lines of a TextEdit, which has no line-height property of its own:
// every paragraph of the edit's document gets it, also after its text is replaced.
//   TextEdit { id: edit }
//   TextLineSpacing { document: edit.textDocument; spacing: 4 }
//
// Main thread only, as the document it changes.
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace corvinta {

class TextLineSpacing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    // Pixels added between two lines of a paragraph.
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit TextLineSpacing(QObject* parent = nullptr);

    QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

Q_SIGNALS:
    void documentChanged();
    void spacingChanged();

private:
    void apply();

    QPointer<QQuickTextDocument> m_document;
    QPointer<QTextDocument> m_text;
    QMetaObject::Connection m_contents;
    qreal m_spacing = 0;
    bool m_applying = false;
};

} // namespace corvinta
