#pragma once
// Where the user is in the window: the main content mode, the sheet destination, the day the
// calendar shows and a request to open one meeting. The screens write it and the main window
// reads it; the application state owns one (AppState.navigation).
//
//   appState.navigation.currentView = AppState.AppViewMode.Calendar
//   appState.navigation.selectedMeetingId = meeting.id  // the calendar opens it and clears it
//
// Setting a value it already holds notifies no one. Main thread only.
#include "AppState.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvinta {

class Navigation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(corvinta::AppState::AppViewMode currentView READ currentView WRITE setCurrentView NOTIFY
                   currentViewChanged)
    Q_PROPERTY(corvinta::AppState::NavigationItem selectedNavItem READ selectedNavItem WRITE
                   setSelectedNavItem NOTIFY selectedNavItemChanged)
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    // The id as text, "" for none; text that is no id sets none.
    Q_PROPERTY(QString selectedMeetingId READ selectedMeetingIdText WRITE setSelectedMeetingIdText NOTIFY
                   selectedMeetingIdChanged)

public:
    using AppViewMode = AppState::AppViewMode;
    using NavigationItem = AppState::NavigationItem;

    explicit Navigation(QObject* parent = nullptr) : QObject(parent) {}

    AppViewMode currentView() const { return m_currentView; }
    void setCurrentView(AppViewMode mode) { change(m_currentView, mode, &Navigation::currentViewChanged); }
    NavigationItem selectedNavItem() const { return m_selectedNavItem; }
    void setSelectedNavItem(NavigationItem item)
    {
        change(m_selectedNavItem, item, &Navigation::selectedNavItemChanged);
    }
    QDateTime selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const QDateTime& date)
    {
        change(m_selectedDate, date, &Navigation::selectedDateChanged);
    }
    std::optional<QUuid> selectedMeetingId() const { return m_selectedMeetingId; }
    void setSelectedMeetingId(const std::optional<QUuid>& id)
    {
        change(m_selectedMeetingId, id, &Navigation::selectedMeetingIdChanged);
    }

Q_SIGNALS:
    void currentViewChanged();
    void selectedNavItemChanged();
    void selectedDateChanged();
    void selectedMeetingIdChanged();

private:
    template <typename T> void change(T& field, const T& value, void (Navigation::*changed)())
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*changed)();
    }
    QString selectedMeetingIdText() const;
    void setSelectedMeetingIdText(const QString& text);

    AppViewMode m_currentView = AppViewMode::Today;
    NavigationItem m_selectedNavItem = NavigationItem::Record;
    QDateTime m_selectedDate = QDateTime::currentDateTime();
    std::optional<QUuid> m_selectedMeetingId;
};

} // namespace corvinta
