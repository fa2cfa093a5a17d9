/*
 * Turns the app state's selected moment and meetings into what the calendar screen displays, and
 * sends the user's moves back to it. Selected date and meetings are not stored here: each getter
 * computes afresh from the app state and the calendar, so a change is just a signal that makes
 * readers ask again. The constructor chains those signals, ending in the header texts, the week
 * days and the grids. Moves such as a step go out to the app state's navigation, whose own signal
 * then returns through the links made in setAppState.
 */
#include "CalendarScreenModel.h"

#include "Navigation.h"
#include "WeekDaysModel.h"

#include <algorithm>

namespace corvinta {

namespace {

// meetings() returns a reference, so its fallback has to outlive the call; a local empty list
// would dangle.
const QList<Meeting> noMeetings;

QDate fromJulian(int julianDay)
{
    return QDate::fromJulianDay(julianDay);
}

} // namespace

CalendarScreenModel::CalendarScreenModel(QObject* parent)
    : QObject(parent), m_calendar(UserCalendar::system()), m_weekDays(new WeekDaysModel(this))
{
    // The header texts depend on the selected date, the granularity and today, so those three
    // signals feed one, which also reloads the week days. Other code emits just the cause and lets
    // this chain do the rest.
    connect(this, &CalendarScreenModel::selectedDateChanged, this, &CalendarScreenModel::periodTextsChanged);
    connect(this, &CalendarScreenModel::granularityChanged, this, &CalendarScreenModel::periodTextsChanged);
    connect(this, &CalendarScreenModel::todayChanged, this, &CalendarScreenModel::periodTextsChanged);
    connect(&m_dayChange, &DayChangeTimer::dayChanged, this, &CalendarScreenModel::todayChanged);
    connect(this, &CalendarScreenModel::periodTextsChanged, m_weekDays, &WeekDaysModel::reload);
    connect(this, &CalendarScreenModel::searchTextChanged, this, &CalendarScreenModel::meetingsChanged);
    // Compares the new week and year with those last announced. Going from Tuesday to Thursday of
    // one week leaves the first day equal, so weekChanged stays quiet; a calendar with another
    // first weekday moves it and does emit. Both remembered values start at 0, so the first real
    // date announces both.
    connect(this, &CalendarScreenModel::selectedDateChanged, this, [this] {
        const QList<int> week = weekJulianDays();
        const int weekStart = week.isEmpty() ? 0 : week.first();
        if (weekStart != m_shownWeekStart) {
            // Stored before the signal, so that a slot that changes the date again is compared
            // with the new week.
            m_shownWeekStart = weekStart;
            Q_EMIT weekChanged();
        }
        const int year = m_calendar.dayOf(selectedDate()).year();
        if (year != m_shownYear) {
            m_shownYear = year;
            Q_EMIT yearChanged();
        }
    });
}

CalendarScreenModel::~CalendarScreenModel() = default;

void CalendarScreenModel::setCalendar(const UserCalendar& calendar)
{
    // The calendar and the day timer are both replaced before any signal, because the slots read
    // the calendar at once.
    m_calendar = calendar;
    m_dayChange.setCalendar(calendar);
    Q_EMIT todayChanged();
    Q_EMIT selectedDateChanged();
    Q_EMIT meetingsChanged();
}

void CalendarScreenModel::setAppState(AppState* state)
{
    // When rebind reports no change, nothing is connected or emitted, so setting the same state
    // twice does not double the links.
    if (!m_appStateLinks.rebind(m_appState, state))
        return;
    if (state) {
        m_appStateLinks << connect(state->navigation(), &Navigation::selectedDateChanged, this,
                                   &CalendarScreenModel::selectedDateChanged)
                        << connect(state, &AppState::meetingsChanged, this,
                                   &CalendarScreenModel::meetingsChanged);
    }
    // Date and meetings now come from another source, or from the fallbacks when the state is
    // null, so both are announced even though neither was edited.
    Q_EMIT appStateChanged();
    Q_EMIT selectedDateChanged();
    Q_EMIT meetingsChanged();
}

void CalendarScreenModel::setGranularity(const QString& granularity)
{
    if (m_granularity == granularity)
        return;
    m_granularity = granularity;
    Q_EMIT granularityChanged();
}

void CalendarScreenModel::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

QDateTime CalendarScreenModel::selectedDate() const
{
    // Without an app state the clock stands in, which makes the selected day today. m_appState is
    // a QPointer, so this also holds after the state has been destroyed.
    return m_appState ? m_appState->navigation()->selectedDate() : m_calendar.currentTime();
}

int CalendarScreenModel::selectedJulianDay() const
{
    return int(m_calendar.dayOf(selectedDate()).toJulianDay());
}

int CalendarScreenModel::todayJulianDay() const
{
    return int(m_calendar.dayOf(m_calendar.currentTime()).toJulianDay());
}

QString CalendarScreenModel::titleText() const
{
    return corvinta::titleText(currentGranularity(), selectedDate(), m_calendar);
}

QString CalendarScreenModel::weekSubtitle() const
{
    return corvinta::weekSubtitle(weekDates(), m_calendar.locale);
}

bool CalendarScreenModel::selectedIsToday() const
{
    // Compares day numbers, not moments, so 08:00 and 17:00 of one day count as equal.
    return selectedJulianDay() == todayJulianDay();
}

bool CalendarScreenModel::showsTodayBadge() const
{
    return m_granularity == QLatin1String("Day") && selectedIsToday();
}

QString CalendarScreenModel::todayBadgeText() const
{
    // The selected day's number, which is today's whenever showsTodayBadge is true.
    return QString::number(m_calendar.dayOf(selectedDate()).day());
}

bool CalendarScreenModel::weekContainsToday() const
{
    return weekDates().contains(fromJulian(todayJulianDay()));
}

QList<QDate> CalendarScreenModel::weekDates() const
{
    return corvinta::weekDates(m_calendar.dayOf(selectedDate()), m_calendar.firstDayOfWeek);
}

QList<int> CalendarScreenModel::weekJulianDays() const
{
    QList<int> days;
    for (const QDate& day : weekDates())
        days.append(int(day.toJulianDay()));
    return days;
}

QList<int> CalendarScreenModel::yearMonthDays() const
{
    QList<int> days;
    for (const QDate& first : yearMonths(m_calendar.dayOf(selectedDate())))
        days.append(int(first.toJulianDay()));
    return days;
}

const QList<Meeting>& CalendarScreenModel::meetings() const
{
    return m_appState ? m_appState->meetings() : noMeetings;
}

void CalendarScreenModel::step(int count)
{
    // No signal is emitted here: the one from navigation is passed on by setAppState's link.
    // Without an app state there is nowhere to keep a date and the call does nothing.
    if (m_appState)
        m_appState->navigation()->setSelectedDate(
            stepDate(selectedDate(), currentGranularity(), count, m_calendar));
}

void CalendarScreenModel::goToToday()
{
    if (m_appState)
        m_appState->navigation()->setSelectedDate(m_calendar.currentTime());
}

void CalendarScreenModel::selectDay(int julianDay)
{
    if (!m_appState)
        return;
    const QDate day = fromJulian(julianDay);
    if (!day.isValid())
        return;
    // The time of day stays, so a day picked in the month view keeps the grid's hour.
    const QTime time = selectedDate().toTimeZone(m_calendar.timeZone).time();
    // localMoment resolves a kept time that the new day skips: 02:30 becomes 03:30 on a
    // spring-forward day.
    m_appState->navigation()->setSelectedDate(localMoment(day, time, m_calendar));
}

QString CalendarScreenModel::consumeSelectedMeeting()
{
    if (!m_appState)
        return {};
    const std::optional<QUuid> wanted = m_appState->navigation()->selectedMeetingId();
    if (!wanted)
        return {};
    for (const Meeting& meeting : meetings()) {
        if (meeting.id == *wanted) {
            // Taken before the request is cleared, since `meeting` refers into the app state's
            // list and should not be needed after that call.
            const QString id = meeting.idText();
            m_appState->navigation()->setSelectedMeetingId(std::nullopt);
            return id;
        }
    }
    return {};
}

void CalendarScreenModel::deleteMeeting(const QString& meetingId)
{
    if (m_appState)
        m_appState->deleteMeetingById(meetingId);
}

double CalendarScreenModel::timeOffset(const QDateTime& moment, double hourHeight) const
{
    return corvinta::timeOffset(moment, hourHeight, m_calendar);
}

QString CalendarScreenModel::shortTime(const QDateTime& moment) const
{
    return shortTimeText(moment, m_calendar);
}

int CalendarScreenModel::hourLabelNumber(int hour) const
{
    // The namespace is required in this and the similar forwarders: the member hides the free
    // function of the same name, and an unqualified call would recurse without end.
    return corvinta::hourLabelNumber(hour);
}

QString CalendarScreenModel::hourLabelSuffix(int hour) const
{
    return corvinta::hourLabelSuffix(hour);
}

QString CalendarScreenModel::popoverHeading(int julianDay) const
{
    // In US English "dddd, MMMM d, yyyy" first becomes "dddd, MMMM d" and then "dddd, MMM d",
    // which keeps the locale's order of fields while shortening the month.
    QString pattern =
        datePatternWithout(m_calendar.locale.dateFormat(QLocale::LongFormat), QStringLiteral("y"));
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return m_calendar.locale.toString(fromJulian(julianDay), pattern);
}

QString CalendarScreenModel::monthName(int julianDay) const
{
    return m_calendar.locale.standaloneMonthName(fromJulian(julianDay).month(), QLocale::LongFormat);
}

int CalendarScreenModel::monthLeadingBlanks(int julianDay) const
{
    // Any day of the month will do, as monthGrid works out the month's first day itself. A month
    // that begins on a Tuesday has 2 blanks.
    return monthGrid(fromJulian(julianDay)).leadingBlanks;
}

int CalendarScreenModel::monthDays(int julianDay) const
{
    return monthGrid(fromJulian(julianDay)).days;
}

double CalendarScreenModel::monthRowHeight(double totalHeight, int rows) const
{
    return corvinta::monthRowHeight(totalHeight, rows);
}

double CalendarScreenModel::miniMonthCellHeight(double cardHeight, int rows) const
{
    return corvinta::miniMonthCellHeight(cardHeight, rows);
}

double CalendarScreenModel::yearCardHeight(double totalHeight) const
{
    return corvinta::yearCardHeight(totalHeight);
}

} // namespace corvinta
