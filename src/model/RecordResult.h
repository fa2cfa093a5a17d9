#pragma once
// The outcome of reading or writing a record: a value, or an error text meant for a log line.
//
//   RecordResult<Meeting> meeting = RecordJson::decodeMeeting(bytes);
//   if (!meeting)
//       logLine(u"AppState", QStringLiteral("Failed to load meeting ") + name + u": " + meeting.error());
#include <QString>
#include <optional>
#include <utility>

namespace corvinta {

template <typename T> class [[nodiscard]] RecordResult
{
public:
    RecordResult(T value) : m_value(std::move(value)) {}
    static RecordResult failure(QString error)
    {
        RecordResult result;
        result.m_error = std::move(error);
        return result;
    }

    bool hasValue() const { return m_value.has_value(); }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue().
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T& operator*() const& { return *m_value; }
    T& operator*() & { return *m_value; }
    const T* operator->() const { return &*m_value; }
    T* operator->() { return &*m_value; }

    // Empty when hasValue().
    const QString& error() const { return m_error; }

private:
    RecordResult() = default;
    std::optional<T> m_value;
    QString m_error;
};

// Success or an error text, for operations without a value (writing a file).
template <> class [[nodiscard]] RecordResult<void>
{
public:
    RecordResult() = default;
    static RecordResult failure(QString error)
    {
        RecordResult result;
        result.m_failed = true;
        result.m_error = std::move(error);
        return result;
    }
    bool hasValue() const { return !m_failed; }
    explicit operator bool() const { return hasValue(); }
    const QString& error() const { return m_error; }

private:
    bool m_failed = false;
    QString m_error;
};

} // namespace corvinta
