// What the home feed's QML tests build on beyond TestApp (Corvinta.TodayTest): a fixed clock
// for the feed, in the system's time zone (in which the tests' dates are made) and US English.
#include "TodayFeedModel.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QQmlEngine>
#include <QTimeZone>

namespace {

class TodayFixture : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The feed reads `now` as the current time from here on, and works out its lists again.
    Q_INVOKABLE void setClock(corvinta::TodayFeedModel* feed, const QDateTime& now)
    {
        corvinta::UserCalendar calendar;
        calendar.now = [now] { return now; };
        calendar.firstDayOfWeek = Qt::Monday;
        calendar.timeZone = QTimeZone::systemTimeZone();
        calendar.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        feed->setCalendar(calendar);
    }
};

void registerFixture()
{
    qmlRegisterType<TodayFixture>("Corvinta.TodayTest", 1, 0, "TodayFixture");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerFixture)

#include "TodayQmlFixture.moc"
