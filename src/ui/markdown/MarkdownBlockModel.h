#pragma once
// The parsed blocks of one Markdown text as a list for the renderer: each row is one block with
// its kind, its inline text as escaped rich text, its level, its checked state and the space
// above it. Setting text parses it again and resets the rows. Main thread only.
#include "MarkdownBlockParser.h"

#include <QAbstractListModel>
#include <QtQmlIntegration>

namespace corvinta {

class MarkdownBlockModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        StyledTextRole,
        LevelRole,
        CheckedRole,
        SpaceAboveRole,
    };
    Q_ENUM(Role)

    explicit MarkdownBlockModel(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MarkdownBlock>& blocks() const { return m_blocks; }

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    QList<MarkdownBlock> m_blocks;
    QList<QString> m_styled;
};

// Opens a link of rendered Markdown in the desktop's browser, and only an http or https one.
class MarkdownLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // True when the address was handed to the desktop; false when it was refused.
    Q_INVOKABLE bool open(const QString& address) const;
    Q_INVOKABLE bool isOpenable(const QString& address) const;
};

} // namespace corvinta
