/*
 * Turns one Markdown text into list rows and decides which links may be opened. Setting the text
 * does all parsing and styling at once, so reading a row is mostly a lookup.
 */
#include "MarkdownBlockModel.h"

#include "MarkdownInlineParser.h"

#include <QDesktopServices>

namespace corvinta {

MarkdownBlockModel::MarkdownBlockModel(QObject* parent) : QAbstractListModel(parent) {}

void MarkdownBlockModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    beginResetModel();
    m_blocks = MarkdownBlockParser::parse(m_text);
    m_styled.clear();
    m_styled.reserve(m_blocks.size());
    // m_styled runs parallel to m_blocks, one entry per block in the same order, because data()
    // uses the same row number for both.
    for (const MarkdownBlock& block : std::as_const(m_blocks))
        m_styled.append(inlineMarkdown(block.text));
    endResetModel();
    Q_EMIT textChanged();
}

int MarkdownBlockModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_blocks.size());
}

QVariant MarkdownBlockModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MarkdownBlock& block = m_blocks[index.row()];
    switch (role) {
    case KindRole:
        return int(block.kind);
    case StyledTextRole:
        return m_styled[index.row()];
    case LevelRole:
        return block.level;
    case CheckedRole:
        return block.checked;
    case SpaceAboveRole:
        // Spacing depends on the row before, and the first row passes null. It can be computed on
        // each read because the blocks change only in a full reset.
        return MarkdownBlockParser::spaceAbove(block, index.row() > 0 ? &m_blocks[index.row() - 1] : nullptr);
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    return {{KindRole, "kind"},
            {StyledTextRole, "styledText"},
            {LevelRole, "level"},
            {CheckedRole, "checked"},
            {SpaceAboveRole, "spaceAbove"}};
}

bool MarkdownLinks::isOpenable(const QString& address) const
{
    return isOpenableLink(QUrl(address, QUrl::StrictMode));
}

bool MarkdownLinks::open(const QString& address) const
{
    // Strict mode makes a malformed address invalid instead of repairing it, and isOpenableLink()
    // then refuses it.
    const QUrl url(address, QUrl::StrictMode);
    if (!isOpenableLink(url))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace corvinta
