// The device identifier, the hardware model, the versions and the service hosts.
#include "DeviceIdentity.h"

#include "ServiceHosts.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

TEST(DeviceIdentityTest, DerivesTheApplicationSpecificId)
{
    QTemporaryDir dir;
    const std::pair<QByteArray, QString> rows[] = {
        // HMAC-SHA256(machine id, application id), first 16 bytes as a version-4 UUID.
        {"0123456789abcdef0123456789abcdef\n", QStringLiteral("A191B766-AE1D-41B5-8B35-3C79D741A110")},
        {"0123456789ABCDEF0123456789ABCDEF", QStringLiteral("A191B766-AE1D-41B5-8B35-3C79D741A110")},
        {"", QString()},
        {"uninitialized\n", QString()},
        {"0123456789abcdef0123456789abcde\n", QString()},
        {"0123456789abcdef0123456789abcdefa\n", QString()},
        {"0123456789abcdef0123456789abcdeg\n", QString()},
        {"00000000000000000000000000000000\n", QString()},
    };
    for (const auto& [content, id] : rows)
        EXPECT_EQ(DeviceIdentity::machineId(writeFile(dir, QStringLiteral("machine-id"), content)), id)
            << content.toStdString();
    EXPECT_EQ(DeviceIdentity::machineId(dir.filePath(QStringLiteral("absent"))), QString());
}

TEST(DeviceIdentityTest, MatchesTheSystemsOwnDerivationOnThisMachine)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("systemd-id128"));
    if (tool.isEmpty() || !QFile::exists(QStringLiteral("/etc/machine-id")))
        GTEST_SKIP() << "no systemd-id128 or machine id here";
    QProcess process;
    process.start(tool, {QStringLiteral("--app-specific=f586c2e6e72a4b1fa0da4c60d4a4b1a9"),
                         QStringLiteral("machine-id")});
    ASSERT_TRUE(process.waitForFinished());
    const QString expected = QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    if (process.exitCode() != 0 || expected.size() != 32)
        GTEST_SKIP() << "systemd-id128 gave no id";
    QString ours = DeviceIdentity::machineId();
    EXPECT_EQ(ours.remove(u'-').toLower(), expected);
    // The raw machine id is not what is sent.
    QFile raw(QStringLiteral("/etc/machine-id"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_NE(ours, QString::fromLatin1(raw.readAll()).trimmed());
}

TEST(DeviceIdentityTest, ReadsTheFirstModelNameThatHoldsText)
{
    QTemporaryDir dir;
    const QString empty = writeFile(dir, QStringLiteral("empty"), "");
    const QString blank = writeFile(dir, QStringLiteral("blank"), "\n");
    const QString dmi = writeFile(dir, QStringLiteral("dmi"), "ThinkPad X1 Carbon\n");
    const QString tree = writeFile(dir, QStringLiteral("tree"), QByteArray("Raspberry Pi 5\0", 15));
    const QString broken = writeFile(dir, QStringLiteral("broken"), "Board \xff\xfe X");
    const QString absent = dir.filePath(QStringLiteral("absent"));
    const std::pair<QStringList, QString> rows[] = {
        {{dmi, tree}, QStringLiteral("ThinkPad X1 Carbon")},
        {{absent, empty, blank, tree}, QStringLiteral("Raspberry Pi 5")},
        {{broken}, QStringLiteral("Board \uFFFD\uFFFD X")},
        {{absent, empty}, QStringLiteral("unknown")},
        {{}, QStringLiteral("unknown")},
    };
    for (const auto& [paths, model] : rows)
        EXPECT_EQ(DeviceIdentity::deviceModel(paths), model) << paths.join(u' ').toStdString();
}

TEST(DeviceIdentityTest, VersionsHaveThreeParts)
{
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("6.1.0-18-amd64"), QStringLiteral("6.1.0")},
        {QStringLiteral("6.18.44-fc-v2633"), QStringLiteral("6.18.44")},
        {QStringLiteral("6.5"), QStringLiteral("6.5.0")},
        {QStringLiteral("6"), QStringLiteral("6.0.0")},
        {QStringLiteral("5.10.0.1"), QStringLiteral("5.10.0")},
        {QStringLiteral("v6.1"), QStringLiteral("0.0.0")},
        {QString(), QStringLiteral("0.0.0")},
    };
    for (const auto& [text, version] : rows)
        EXPECT_EQ(DeviceIdentity::threePartVersion(text), version) << text.toStdString();
    EXPECT_TRUE(DeviceIdentity::osVersion().count(u'.') == 2);

    EXPECT_EQ(DeviceIdentity::appVersionText(QStringLiteral("1.2"), QStringLiteral("45")),
              QStringLiteral("1.2 (45)"));
    EXPECT_EQ(DeviceIdentity::appVersionText(QStringLiteral("1.2"), QString()), QStringLiteral("1.2 (0)"));
    EXPECT_EQ(DeviceIdentity::appVersionText(QString(), QString()), QStringLiteral("0.0.0 (0)"));
}

TEST(ServiceHostsTest, HostsAreSettingsWithHttpsDefaults)
{
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    // Without registered defaults the built-in hosts still apply.
    EXPECT_EQ(ServiceHosts::updateHost(settings), QUrl(QStringLiteral("https://updates.corvinta.app")));
    SettingsKeys::registerDefaults(settings);
    EXPECT_EQ(ServiceHosts::updateHost(settings), QUrl(SettingsKeys::defaultUpdateHost()));
    EXPECT_EQ(ServiceHosts::feedbackHost(settings), QUrl(SettingsKeys::defaultFeedbackHost()));
    EXPECT_EQ(QUrl(SettingsKeys::defaultUpdateHost()).scheme(), QStringLiteral("https"));
    EXPECT_EQ(QUrl(SettingsKeys::defaultFeedbackHost()).scheme(), QStringLiteral("https"));

    settings.setValue(QString::fromUtf16(SettingsKeys::feedbackHost),
                      QStringLiteral("https://fb.example.test:8443"));
    EXPECT_EQ(ServiceHosts::feedbackHost(settings), QUrl(QStringLiteral("https://fb.example.test:8443")));
    EXPECT_EQ(ServiceHosts::updateHost(settings), QUrl(SettingsKeys::defaultUpdateHost()));
}

TEST(ServiceHostsTest, EndpointsOnlyOnHttpsOrLoopbackHosts)
{
    const std::pair<const char*, const char*> rows[] = {
        {"https://updates.corvinta.app", "https://updates.corvinta.app/v1/version"},
        {"https://updates.corvinta.app/", "https://updates.corvinta.app/v1/version"},
        {"HTTPS://Updates.Corvinta.App:8443", "https://updates.corvinta.app:8443/v1/version"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/version"},
        {"http://localhost:8080", "http://localhost:8080/v1/version"},
        {"http://[::1]:8080", "http://[::1]:8080/v1/version"},
        {"http://updates.corvinta.app", nullptr},
        {"http://192.168.1.4", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"https://", nullptr},
        {"updates.corvinta.app", nullptr},
        {"https://updates.corvinta.app/api", nullptr},
        {"https://updates.corvinta.app?x=1", nullptr},
        {"https://user:secret@updates.corvinta.app", nullptr},
        {"", nullptr},
    };
    for (const auto& [base, expected] : rows) {
        const std::optional<QUrl> url =
            ServiceHosts::endpoint(QUrl(QString::fromLatin1(base)), QStringLiteral("/v1/version"));
        if (expected) {
            ASSERT_TRUE(url.has_value()) << base;
            EXPECT_EQ(url->toString(), QString::fromLatin1(expected)) << base;
        } else {
            EXPECT_FALSE(url.has_value()) << base;
        }
    }
}

} // namespace
