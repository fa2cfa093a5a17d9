/*
 * Exposes a day column's blocks to QML, with the layout inputs as writable properties and the
 * results as roles. The stored blocks are the single source for count, rowCount and data, and
 * reload replaces them as a whole.
 */
#pragma once
//   DayLayoutModel { screen: calendar; julianDay: day; maxColumns: 6; dayWidth: width }
// Main thread only.
#include "CalendarDayModel.h"
#include "CalendarLayout.h"

namespace corvinta {

// One day column's meeting blocks: the overlap layout with each block's geometry.
class DayLayoutModel : public corvinta::CalendarDayModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int maxColumns READ maxColumns WRITE setMaxColumns NOTIFY maxColumnsChanged)
    Q_PROPERTY(double dayWidth READ dayWidth WRITE setDayWidth NOTIFY dayWidthChanged)
    Q_PROPERTY(double hourHeight READ hourHeight WRITE setHourHeight NOTIFY hourHeightChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        // Custom roles start above Qt::UserRole, as Qt keeps the lower numbers for itself.
        MeetingIdRole = Qt::UserRole + 1,
        TitleRole,
        DurationTextRole,
        ShowsDurationRole,
        ColumnRole,
        TotalColumnsRole,
        BlockXRole,
        BlockYRole,
        BlockWidthRole,
        BlockHeightRole,
    };
    explicit DayLayoutModel(QObject* parent = nullptr);

    int maxColumns() const { return m_maxColumns; }
    void setMaxColumns(int columns);
    double dayWidth() const { return m_dayWidth; }
    void setDayWidth(double width);
    double hourHeight() const { return m_hourHeight; }
    void setHourHeight(double height);
    int count() const { return int(m_blocks.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void maxColumnsChanged();
    void dayWidthChanged();
    void hourHeightChanged();
    void countChanged();

private:
    void reload() override;

    int m_maxColumns = 12;
    // Stays 0 until QML binds a width; blocks laid out earlier get their geometry again from
    // setDayWidth.
    double m_dayWidth = 0;
    double m_hourHeight = 130;
    // A row's texts and layout, kept together so that data() computes nothing.
    struct Block
    {
        QString id;
        QString title;
        QString durationText;
        // Kept after the layout because setDayWidth derives a new geometry from it.
        MeetingLayoutInfo info;
        BlockGeometry geometry;
    };
    QList<Block> m_blocks;
};

} // namespace corvinta
