#pragma once
// The connections a view model made to the object it follows (the application state, a
// service), dropped together when it follows another one.
//
//   void Model::setAppState(AppState* state)
//   {
//       if (!m_appStateLinks.rebind(m_appState, state))
//           return;                      // already following it
//       if (state)
//           m_appStateLinks << connect(state, &AppState::meetingsChanged, this, &Model::reload);
//   }
//
// Main thread only, like the view models that hold it. The destructor drops what is left, so
// no connection outlives its holder's set.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <vector>

namespace corvinta {

class ConnectionSet
{
public:
    ConnectionSet() = default;
    ~ConnectionSet() { clear(); }
    ConnectionSet(const ConnectionSet&) = delete;
    ConnectionSet& operator=(const ConnectionSet&) = delete;

    ConnectionSet& operator<<(QMetaObject::Connection connection)
    {
        if (connection)
            m_connections.push_back(std::move(connection));
        return *this;
    }

    // Disconnects every connection of the set.
    void clear()
    {
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
        m_connections.clear();
    }

    // False, and nothing changes, when held already is next. Otherwise drops the connections
    // made for the old object and makes held point at next; the caller connects again.
    template <typename T> bool rebind(QPointer<T>& held, T* next)
    {
        if (held == next)
            return false;
        clear();
        held = next;
        return true;
    }

private:
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace corvinta
