#include "CalendarScreenModel.h"

#include <algorithm>

namespace corvinta {

namespace {

const QList<Meeting> noMeetings;

QDate fromJulian(int julianDay)
{
    return QDate::fromJulianDay(julianDay);
}

} // namespace

CalendarScreenModel::CalendarScreenModel(QObject* parent)
    : QObject(parent), m_calendar(UserCalendar::system()), m_weekDays(new WeekDaysModel(this))
{
    connect(this, &CalendarScreenModel::selectedDateChanged, this, &CalendarScreenModel::periodTextsChanged);
    connect(this, &CalendarScreenModel::granularityChanged, this, &CalendarScreenModel::periodTextsChanged);
    connect(this, &CalendarScreenModel::todayChanged, this, &CalendarScreenModel::periodTextsChanged);
    connect(&m_dayChange, &DayChangeTimer::dayChanged, this, &CalendarScreenModel::todayChanged);
    connect(this, &CalendarScreenModel::periodTextsChanged, m_weekDays, &WeekDaysModel::reload);
    connect(this, &CalendarScreenModel::searchTextChanged, this, &CalendarScreenModel::meetingsChanged);
    connect(this, &CalendarScreenModel::selectedDateChanged, this, [this] {
        const QList<int> week = weekJulianDays();
        const int weekStart = week.isEmpty() ? 0 : week.first();
        if (weekStart != m_shownWeekStart) {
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
    m_calendar = calendar;
    m_dayChange.setCalendar(calendar);
    Q_EMIT todayChanged();
    Q_EMIT selectedDateChanged();
    Q_EMIT meetingsChanged();
}

void CalendarScreenModel::setAppState(AppState* state)
{
    if (!m_appStateLinks.rebind(m_appState, state))
        return;
    if (state) {
        m_appStateLinks << connect(state, &AppState::selectedDateChanged, this,
                                   &CalendarScreenModel::selectedDateChanged)
                        << connect(state, &AppState::meetingsChanged, this,
                                   &CalendarScreenModel::meetingsChanged);
    }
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
    return m_appState ? m_appState->selectedDate() : m_calendar.currentTime();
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
    return selectedJulianDay() == todayJulianDay();
}

bool CalendarScreenModel::showsTodayBadge() const
{
    return m_granularity == QLatin1String("Day") && selectedIsToday();
}

QString CalendarScreenModel::todayBadgeText() const
{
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
    if (m_appState)
        m_appState->setSelectedDate(stepDate(selectedDate(), currentGranularity(), count, m_calendar));
}

void CalendarScreenModel::goToToday()
{
    if (m_appState)
        m_appState->setSelectedDate(m_calendar.currentTime());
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
    m_appState->setSelectedDate(localMoment(day, time, m_calendar));
}

QString CalendarScreenModel::consumeSelectedMeeting()
{
    if (!m_appState)
        return {};
    const std::optional<QUuid> wanted = m_appState->selectedMeetingId();
    if (!wanted)
        return {};
    for (const Meeting& meeting : meetings()) {
        if (meeting.id == *wanted) {
            const QString id = meeting.idText();
            m_appState->setSelectedMeetingId(std::nullopt);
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
    return corvinta::hourLabelNumber(hour);
}

QString CalendarScreenModel::hourLabelSuffix(int hour) const
{
    return corvinta::hourLabelSuffix(hour);
}

QString CalendarScreenModel::popoverHeading(int julianDay) const
{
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

// ---- WeekDaysModel

WeekDaysModel::WeekDaysModel(CalendarScreenModel* screen) : QAbstractListModel(screen), m_screen(screen)
{
    reload();
}

int WeekDaysModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_days.size());
}

QVariant WeekDaysModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QDate day = m_days[index.row()];
    switch (role) {
    case JulianDayRole:
        return int(day.toJulianDay());
    case WeekdayTextRole:
        return m_screen->calendar().locale.dayName(day.dayOfWeek(), QLocale::ShortFormat).toUpper();
    case DayNumberRole:
        return day.day();
    case IsTodayRole:
        return int(day.toJulianDay()) == m_screen->todayJulianDay();
    default:
        return {};
    }
}

QHash<int, QByteArray> WeekDaysModel::roleNames() const
{
    return {{JulianDayRole, "julianDay"},
            {WeekdayTextRole, "weekdayText"},
            {DayNumberRole, "dayNumber"},
            {IsTodayRole, "isToday"}};
}

void WeekDaysModel::reload()
{
    const QList<QDate> days = m_screen->weekDates();
    if (days.size() == m_days.size()) {
        m_days = days;
        if (!m_days.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_days.size()) - 1));
        return;
    }
    beginResetModel();
    m_days = days;
    endResetModel();
}

// ---- DayLayoutModel

DayLayoutModel::DayLayoutModel(QObject* parent) : QAbstractListModel(parent) {}

void DayLayoutModel::setScreen(CalendarScreenModel* screen)
{
    if (m_screen == screen)
        return;
    if (m_meetingsConnection)
        disconnect(m_meetingsConnection);
    m_screen = screen;
    if (screen)
        m_meetingsConnection =
            connect(screen, &CalendarScreenModel::meetingsChanged, this, &DayLayoutModel::relayout);
    Q_EMIT screenChanged();
    relayout();
}

void DayLayoutModel::setJulianDay(int day)
{
    if (m_julianDay == day)
        return;
    m_julianDay = day;
    Q_EMIT julianDayChanged();
    relayout();
}

void DayLayoutModel::setMaxColumns(int columns)
{
    if (m_maxColumns == columns)
        return;
    m_maxColumns = columns;
    Q_EMIT maxColumnsChanged();
    relayout();
}

void DayLayoutModel::setDayWidth(double width)
{
    if (qFuzzyCompare(m_dayWidth, width))
        return;
    m_dayWidth = width;
    Q_EMIT dayWidthChanged();
    const UserCalendar calendar = m_screen ? m_screen->calendar() : UserCalendar::system();
    for (Block& block : m_blocks)
        block.geometry = blockGeometry(block.info, m_dayWidth, m_hourHeight, calendar);
    if (!m_blocks.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_blocks.size()) - 1), {BlockXRole, BlockWidthRole});
}

void DayLayoutModel::setHourHeight(double height)
{
    if (qFuzzyCompare(m_hourHeight, height))
        return;
    m_hourHeight = height;
    Q_EMIT hourHeightChanged();
    relayout();
}

void DayLayoutModel::relayout()
{
    beginResetModel();
    m_blocks.clear();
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
    Q_EMIT countChanged();
}

int DayLayoutModel::rowCount(const QModelIndex& parent) const
{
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

// ---- MonthGridModel

MonthGridModel::MonthGridModel(QObject* parent) : QAbstractListModel(parent) {}

void MonthGridModel::setScreen(CalendarScreenModel* screen)
{
    if (!m_screenLinks.rebind(m_screen, screen))
        return;
    if (screen) {
        m_screenLinks << connect(screen, &CalendarScreenModel::meetingsChanged, this, &MonthGridModel::reload)
                      << connect(screen, &CalendarScreenModel::todayChanged, this,
                                 [this] {
                                     if (!m_cells.isEmpty())
                                         Q_EMIT dataChanged(index(0), index(int(m_cells.size()) - 1),
                                                            {IsTodayRole});
                                 })
                      << connect(screen, &CalendarScreenModel::selectedDateChanged, this,
                                 &MonthGridModel::reloadIfMonthChanged);
    }
    Q_EMIT screenChanged();
    reload();
}

void MonthGridModel::reloadIfMonthChanged()
{
    const QDate selected = QDate::fromJulianDay(m_screen->selectedJulianDay());
    if (selected.year() != m_grid.firstDay.year() || selected.month() != m_grid.firstDay.month())
        reload();
}

void MonthGridModel::reload()
{
    beginResetModel();
    m_cells.clear();
    m_grid = {};
    if (m_screen) {
        const UserCalendar& calendar = m_screen->calendar();
        m_grid = monthGrid(QDate::fromJulianDay(m_screen->selectedJulianDay()));
        m_cells.resize(m_grid.cellCount());
        // One pass over the meetings: each lands in its day's cell, in list order.
        const QDate first = m_grid.firstDay;
        const QString& search = m_screen->searchText();
        for (const Meeting& meeting : m_screen->meetings()) {
            const QDate day = calendar.dayOf(meeting.date);
            if (day.year() != first.year() || day.month() != first.month())
                continue;
            if (!titleMatchesSearch(meeting.title, search))
                continue;
            Cell& cell = m_cells[m_grid.leadingBlanks + day.day() - 1];
            if (cell.chipIds.size() < 2) {
                cell.chipIds.append(meeting.idText());
                cell.chipTitles.append(meeting.title);
            } else {
                ++cell.moreCount;
            }
        }
        for (int i = 0; i < m_cells.size(); ++i)
            m_cells[i].date = m_grid.cellDate(i).value_or(QDate());
    }
    endResetModel();
    Q_EMIT layoutChanged();
}

int MonthGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_cells.size());
}

QVariant MonthGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Cell& cell = m_cells[index.row()];
    switch (role) {
    case JulianDayRole:
        return cell.date.isValid() ? int(cell.date.toJulianDay()) : 0;
    case HasDateRole:
        return cell.date.isValid();
    case DayNumberRole:
        return cell.date.isValid() ? cell.date.day() : 0;
    case IsTodayRole:
        return cell.date.isValid() && int(cell.date.toJulianDay()) == m_screen->todayJulianDay();
    case ChipIdsRole:
        return cell.chipIds;
    case ChipTitlesRole:
        return cell.chipTitles;
    case MoreCountRole:
        return cell.moreCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> MonthGridModel::roleNames() const
{
    return {{JulianDayRole, "julianDay"}, {HasDateRole, "hasDate"}, {DayNumberRole, "dayNumber"},
            {IsTodayRole, "isToday"},     {ChipIdsRole, "chipIds"}, {ChipTitlesRole, "chipTitles"},
            {MoreCountRole, "moreCount"}};
}

// ---- DayMeetingsModel

QList<Meeting> dayMeetingsByStart(const QList<Meeting>& meetings, QDate day, const UserCalendar& calendar)
{
    QList<Meeting> result = meetingsOnDay(meetings, day, QString(), calendar);
    std::stable_sort(result.begin(), result.end(),
                     [](const Meeting& a, const Meeting& b) { return a.date < b.date; });
    return result;
}

DayMeetingsModel::DayMeetingsModel(QObject* parent) : QAbstractListModel(parent) {}

void DayMeetingsModel::setScreen(CalendarScreenModel* screen)
{
    if (m_screen == screen)
        return;
    if (m_meetingsConnection)
        disconnect(m_meetingsConnection);
    m_screen = screen;
    if (screen)
        m_meetingsConnection =
            connect(screen, &CalendarScreenModel::meetingsChanged, this, &DayMeetingsModel::reload);
    Q_EMIT screenChanged();
    reload();
}

void DayMeetingsModel::setJulianDay(int day)
{
    if (m_julianDay == day)
        return;
    m_julianDay = day;
    Q_EMIT julianDayChanged();
    reload();
}

void DayMeetingsModel::reload()
{
    beginResetModel();
    m_meetings.clear();
    if (m_screen && m_julianDay > 0)
        m_meetings =
            dayMeetingsByStart(m_screen->meetings(), QDate::fromJulianDay(m_julianDay), m_screen->calendar());
    endResetModel();
}

int DayMeetingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_meetings.size());
}

QVariant DayMeetingsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Meeting& meeting = m_meetings[index.row()];
    switch (role) {
    case MeetingIdRole:
        return meeting.idText();
    case TitleRole:
        return meeting.title;
    case TimeTextRole:
        return m_screen->shortTime(meeting.date);
    default:
        return {};
    }
}

QHash<int, QByteArray> DayMeetingsModel::roleNames() const
{
    return {{MeetingIdRole, "meetingId"}, {TitleRole, "title"}, {TimeTextRole, "timeText"}};
}

} // namespace corvinta
