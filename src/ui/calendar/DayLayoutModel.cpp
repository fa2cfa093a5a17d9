/*
 * Lays out one day's meetings as positioned blocks and serves them as list rows. A reload asks
 * computeLayout for the columns, then blockGeometry for the position and size, and stores the
 * results so that data() only looks them up. Changes to the column limit or hour height go through
 * that whole path, while a new day width just recomputes the geometry of the stored blocks.
 */
#include "DayLayoutModel.h"

namespace corvinta {

DayLayoutModel::DayLayoutModel(QObject* parent) : CalendarDayModel(parent) {}

void DayLayoutModel::setMaxColumns(int columns)
{
    if (m_maxColumns == columns)
        return;
    m_maxColumns = columns;
    Q_EMIT maxColumnsChanged();
    // The limit is an input of computeLayout, so columns have to be assigned anew.
    reload();
}

void DayLayoutModel::setDayWidth(double width)
{
    if (qFuzzyCompare(m_dayWidth, width))
        return;
    m_dayWidth = width;
    Q_EMIT dayWidthChanged();
    const UserCalendar calendar = m_screen ? m_screen->calendar() : UserCalendar::system();
    // computeLayout takes no width, so the column assignment in `info` still holds and the rows
    // keep their number and order. Announcing changed data instead of a reset lets a view keep its
    // delegates while the window is resized.
    for (Block& block : m_blocks)
        block.geometry = blockGeometry(block.info, m_dayWidth, m_hourHeight, calendar);
    // With no blocks the last index would be row -1, which is not valid.
    if (!m_blocks.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_blocks.size()) - 1), {BlockXRole, BlockWidthRole});
}

void DayLayoutModel::setHourHeight(double height)
{
    if (qFuzzyCompare(m_hourHeight, height))
        return;
    m_hourHeight = height;
    Q_EMIT hourHeightChanged();
    reload();
}

void DayLayoutModel::reload()
{
    beginResetModel();
    m_blocks.clear();
    // A day number of 0 or less counts as not set and, like a missing screen, leaves the model
    // empty.
    if (m_screen && m_julianDay > 0) {
        const UserCalendar& calendar = m_screen->calendar();
        const QList<MeetingLayoutInfo> layout =
            computeLayout(m_screen->meetings(), QDate::fromJulianDay(m_julianDay), m_screen->searchText(),
                          m_maxColumns, calendar);
        m_blocks.reserve(layout.size());
        for (const MeetingLayoutInfo& info : layout)
            m_blocks.append({info.meeting.idText(), info.meeting.title, info.meeting.formattedDuration(),
                             info, blockGeometry(info, m_dayWidth, m_hourHeight, calendar)});
    }
    endResetModel();
    // Sent after the reset has ended, so a reader of count sees the finished list. It is sent on
    // each reload, even if the number is the same.
    Q_EMIT countChanged();
}

int DayLayoutModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_blocks.size());
}

QVariant DayLayoutModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Block& block = m_blocks[index.row()];
    switch (role) {
    case MeetingIdRole:
        return block.id;
    case TitleRole:
        return block.title;
    case DurationTextRole:
        return block.durationText;
    case ShowsDurationRole:
        return block.geometry.showsDuration;
    case ColumnRole:
        return block.info.column;
    case TotalColumnsRole:
        return block.info.totalColumns;
    case BlockXRole:
        return block.geometry.x;
    case BlockYRole:
        return block.geometry.y;
    case BlockWidthRole:
        return block.geometry.width;
    case BlockHeightRole:
        return block.geometry.height;
    default:
        return {};
    }
}

QHash<int, QByteArray> DayLayoutModel::roleNames() const
{
    return {{MeetingIdRole, "meetingId"},
            {TitleRole, "title"},
            {DurationTextRole, "durationText"},
            {ShowsDurationRole, "showsDuration"},
            {ColumnRole, "column"},
            {TotalColumnsRole, "totalColumns"},
            {BlockXRole, "blockX"},
            {BlockYRole, "blockY"},
            {BlockWidthRole, "blockWidth"},
            {BlockHeightRole, "blockHeight"}};
}

} // namespace corvinta
