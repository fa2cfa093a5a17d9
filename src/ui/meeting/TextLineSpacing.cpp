/*
 * Gives every block of a text document the same extra line distance. A new document, a new spacing
 * and each change of the contents all lead to apply(), which edits only the blocks that differ.
 * m_applying keeps the edits it makes from calling it again.
 */
#include "TextLineSpacing.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corvinta {

TextLineSpacing::TextLineSpacing(QObject* parent) : QObject(parent) {}

void TextLineSpacing::setDocument(QQuickTextDocument* document)
{
    if (m_document == document)
        return;
    // Otherwise edits in the old document would go on triggering apply() for the new one.
    QObject::disconnect(m_contents);
    m_document = document;
    m_text = document ? document->textDocument() : nullptr;
    if (m_text)
        m_contents = connect(m_text, &QTextDocument::contentsChanged, this, &TextLineSpacing::apply);
    apply();
    Q_EMIT documentChanged();
}

void TextLineSpacing::setSpacing(qreal spacing)
{
    // qFuzzyCompare() does not work against zero, so both sides are shifted by one.
    if (qFuzzyCompare(m_spacing + 1, spacing + 1))
        return;
    m_spacing = spacing;
    apply();
    Q_EMIT spacingChanged();
}

void TextLineSpacing::apply()
{
    // A format change is a contents change too: the second pass finds every block done.
    if (!m_text || m_applying)
        return;
    m_applying = true;
    for (QTextBlock block = m_text->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        if (current.lineHeightType() == QTextBlockFormat::LineDistanceHeight &&
            qFuzzyCompare(current.lineHeight() + 1, m_spacing + 1))
            continue;
        // Holds the line height alone, so merging it leaves alignment, indents and margins as they
        // were.
        QTextBlockFormat format;
        format.setLineHeight(m_spacing, QTextBlockFormat::LineDistanceHeight);
        QTextCursor cursor(block);
        cursor.mergeBlockFormat(format);
    }
    m_applying = false;
}

} // namespace corvinta
