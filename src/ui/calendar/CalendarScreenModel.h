#pragma once
// What the calendar screen shows around AppState.navigation.selectedDate: the granularity and search text
// (owned by the main window and handed in), the header texts, moving by a unit, the hand-over
// of a meeting another screen asked to open, and the meetings the grids' list models read
// (WeekDaysModel, DayLayoutModel, MonthGridModel, DayMeetingsModel, each in its own file).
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

Q_MOC_INCLUDE("WeekDaysModel.h")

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
    // The id of the meeting AppState.navigation.selectedMeetingId asks to open, which is then cleared;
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

} // namespace corvinta
