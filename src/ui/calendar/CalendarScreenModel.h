#pragma once
// What the calendar screen shows around AppState.selectedDate: the granularity and search text
// (owned by the main window and handed in), the header texts, moving by a unit, the hand-over
// of a meeting another screen asked to open, and the list models of the grids.
//
//   CalendarScreenModel { id: calendar; appState: root.appState; granularity: "Week" }
//   DayLayoutModel { screen: calendar; julianDay: day; maxColumns: 6; dayWidth: width }
//
// Main thread only. Days cross into QML as Julian day numbers (a QDate would become a JS Date
// at some time of day and could shift by a day on the way back).
#include "AppState.h"
#include "CalendarLayout.h"
#include "CalendarPeriods.h"
#include "ConnectionSet.h"
#include "DayChangeTimer.h"
#include "Meeting.h"
#include "UserCalendar.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class WeekDaysModel;

class CalendarScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString granularity READ granularity WRITE setGranularity NOTIFY granularityChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int selectedJulianDay READ selectedJulianDay NOTIFY selectedDateChanged)
    Q_PROPERTY(int todayJulianDay READ todayJulianDay NOTIFY todayChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY periodTextsChanged)
    Q_PROPERTY(QString weekSubtitle READ weekSubtitle NOTIFY periodTextsChanged)
    Q_PROPERTY(bool showsTodayBadge READ showsTodayBadge NOTIFY periodTextsChanged)
    Q_PROPERTY(QString todayBadgeText READ todayBadgeText NOTIFY periodTextsChanged)
    Q_PROPERTY(bool selectedIsToday READ selectedIsToday NOTIFY periodTextsChanged)
    Q_PROPERTY(bool weekContainsToday READ weekContainsToday NOTIFY periodTextsChanged)
    Q_PROPERTY(corvinta::WeekDaysModel* weekDays READ weekDays CONSTANT)
    Q_PROPERTY(QList<int> weekJulianDays READ weekJulianDays NOTIFY weekChanged)
    Q_PROPERTY(QList<int> yearMonths READ yearMonthDays NOTIFY yearChanged)

public:
    explicit CalendarScreenModel(QObject* parent = nullptr);
    ~CalendarScreenModel() override;

    // Tests pass a clock, a time zone and a locale; the default is the user's. "Today" follows
    // the clock: at its midnight the today markers, the needle's column and the header move on.
    void setCalendar(const UserCalendar& calendar);
    const UserCalendar& calendar() const { return m_calendar; }

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* state);
    QString granularity() const { return m_granularity; }
    void setGranularity(const QString& granularity);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    QDateTime selectedDate() const;
    int selectedJulianDay() const;
    int todayJulianDay() const;
    QString titleText() const;
    QString weekSubtitle() const;
    bool showsTodayBadge() const;
    QString todayBadgeText() const;
    bool selectedIsToday() const;
    bool weekContainsToday() const;
    WeekDaysModel* weekDays() const { return m_weekDays; }
    QList<QDate> weekDates() const;
    QList<int> weekJulianDays() const;
    QList<int> yearMonthDays() const;

    // The meetings the grids read: AppState.meetings, newest first.
    const QList<Meeting>& meetings() const;

    // Moves the selected date by `count` units of the granularity.
    Q_INVOKABLE void step(int count);
    Q_INVOKABLE void goToToday();
    Q_INVOKABLE void selectDay(int julianDay);
    // The id of the meeting AppState.selectedMeetingId asks to open, which is then cleared;
    // empty (and the request left pending) when no listed meeting has that id.
    Q_INVOKABLE QString consumeSelectedMeeting();
    Q_INVOKABLE void deleteMeeting(const QString& meetingId);

    // The calendar's clock: what the needle and the pill show.
    Q_INVOKABLE QDateTime currentTime() const { return m_calendar.currentTime(); }
    // Points below midnight of a moment's hour and minute.
    Q_INVOKABLE double timeOffset(const QDateTime& moment, double hourHeight) const;
    Q_INVOKABLE QString shortTime(const QDateTime& moment) const;
    Q_INVOKABLE int hourLabelNumber(int hour) const;
    Q_INVOKABLE QString hourLabelSuffix(int hour) const;
    // "Tuesday, Dec 15": the day popover's heading.
    Q_INVOKABLE QString popoverHeading(int julianDay) const;
    Q_INVOKABLE QString monthName(int julianDay) const;
    Q_INVOKABLE int monthLeadingBlanks(int julianDay) const;
    Q_INVOKABLE int monthDays(int julianDay) const;
    Q_INVOKABLE double monthRowHeight(double totalHeight, int rows) const;
    Q_INVOKABLE double miniMonthCellHeight(double cardHeight, int rows) const;
    Q_INVOKABLE double yearCardHeight(double totalHeight) const;

Q_SIGNALS:
    void appStateChanged();
    void granularityChanged();
    void searchTextChanged();
    void selectedDateChanged();
    // The clock has passed into another day.
    void todayChanged();
    void periodTextsChanged();
    // The shown week or year changed (not only the selected day inside it), so the grids that
    // draw them are built anew only then and a double click is not lost to a rebuilt grid.
    void weekChanged();
    void yearChanged();
    // The meetings or the search text changed: the grids lay themselves out again.
    void meetingsChanged();

private:
    Granularity currentGranularity() const { return granularityFromText(m_granularity); }

    QPointer<AppState> m_appState;
    UserCalendar m_calendar;
    QString m_granularity = QStringLiteral("Week");
    QString m_searchText;
    WeekDaysModel* m_weekDays = nullptr;
    DayChangeTimer m_dayChange;
    ConnectionSet m_appStateLinks;
    int m_shownWeekStart = 0;
    int m_shownYear = 0;
};

// The seven days of the shown week, for the week grid's header and columns.
class WeekDaysModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The calendar screen model owns the week")
public:
    enum Role { JulianDayRole = Qt::UserRole + 1, WeekdayTextRole, DayNumberRole, IsTodayRole };
    explicit WeekDaysModel(CalendarScreenModel* screen);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reload();

private:
    CalendarScreenModel* m_screen;
    QList<QDate> m_days;
};

// One day column's meeting blocks: the overlap layout with each block's geometry.
class DayLayoutModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::CalendarScreenModel* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(int julianDay READ julianDay WRITE setJulianDay NOTIFY julianDayChanged)
    Q_PROPERTY(int maxColumns READ maxColumns WRITE setMaxColumns NOTIFY maxColumnsChanged)
    Q_PROPERTY(double dayWidth READ dayWidth WRITE setDayWidth NOTIFY dayWidthChanged)
    Q_PROPERTY(double hourHeight READ hourHeight WRITE setHourHeight NOTIFY hourHeightChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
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

    CalendarScreenModel* screen() const { return m_screen; }
    void setScreen(CalendarScreenModel* screen);
    int julianDay() const { return m_julianDay; }
    void setJulianDay(int day);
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
    void screenChanged();
    void julianDayChanged();
    void maxColumnsChanged();
    void dayWidthChanged();
    void hourHeightChanged();
    void countChanged();

private:
    void relayout();

    QPointer<CalendarScreenModel> m_screen;
    QMetaObject::Connection m_meetingsConnection;
    int m_julianDay = 0;
    int m_maxColumns = 12;
    double m_dayWidth = 0;
    double m_hourHeight = 130;
    struct Block
    {
        QString id;
        QString title;
        QString durationText;
        MeetingLayoutInfo info;
        BlockGeometry geometry;
    };
    QList<Block> m_blocks;
};

// The month view's cells (weeks from Sunday): each day's number, its first two meeting chips
// (matching the search text, in list order) and the count of the others.
class MonthGridModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::CalendarScreenModel* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(int rows READ rows NOTIFY layoutChanged)
public:
    enum Role {
        JulianDayRole = Qt::UserRole + 1, // 0 for a blank cell
        HasDateRole,
        DayNumberRole,
        IsTodayRole,
        ChipIdsRole,
        ChipTitlesRole,
        MoreCountRole,
    };
    explicit MonthGridModel(QObject* parent = nullptr);

    CalendarScreenModel* screen() const { return m_screen; }
    void setScreen(CalendarScreenModel* screen);
    int rows() const { return m_grid.rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void screenChanged();
    void layoutChanged();

private:
    void reload();

    void reloadIfMonthChanged();

    QPointer<CalendarScreenModel> m_screen;
    ConnectionSet m_screenLinks;
    MonthGrid m_grid;
    struct Cell
    {
        QDate date;
        QStringList chipIds;
        QStringList chipTitles;
        int moreCount = 0;
    };
    QList<Cell> m_cells;
};

// Every meeting of one day, earliest first, without the search filter: the month popover.
class DayMeetingsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::CalendarScreenModel* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(int julianDay READ julianDay WRITE setJulianDay NOTIFY julianDayChanged)
public:
    enum Role { MeetingIdRole = Qt::UserRole + 1, TitleRole, TimeTextRole };
    explicit DayMeetingsModel(QObject* parent = nullptr);

    CalendarScreenModel* screen() const { return m_screen; }
    void setScreen(CalendarScreenModel* screen);
    int julianDay() const { return m_julianDay; }
    void setJulianDay(int day);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void screenChanged();
    void julianDayChanged();

private:
    void reload();

    QPointer<CalendarScreenModel> m_screen;
    QMetaObject::Connection m_meetingsConnection;
    int m_julianDay = 0;
    QList<Meeting> m_meetings;
};

// The day's meetings for the month popover: start on the day, earliest first (stable).
QList<Meeting> dayMeetingsByStart(const QList<Meeting>& meetings, QDate day, const UserCalendar& calendar);

} // namespace corvinta
