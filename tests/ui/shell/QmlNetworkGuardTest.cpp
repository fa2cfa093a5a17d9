// What a guarded QML engine loads: local files and data: URLs, and nothing from the network,
// whichever QML asks (an Image, an image in rich text, an XMLHttpRequest). A server on
// 127.0.0.1 counts the requests that reach it.
#include "QmlNetworkGuard.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using corvinta::test::LocalHttpServer;

namespace {

// A real 2x2 picture that decodes, so an Image showing it can reach Ready and one that fails does
// not fail because of its content.
QByteArray pngBytes()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes, which holds the encoded file once save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(QmlNetworkGuard, LoadsLocalFilesAndDataButNothingFromTheNetwork)
{
    LocalHttpServer server;
    const QByteArray png = pngBytes();
    // Each path has a valid answer, so a request that got through would succeed and be counted; a
    // failure in the QML can't come from a missing route.
    for (const QByteArray target : {"/image.png", "/rich.png?notes=budget-cut-20pct", "/xhr", "/sentinel"}) {
        LocalHttpServer::Route route;
        route.body = png;
        route.headers.insert("Content-Type", "image/png");
        server.setRoute(target, route);
    }
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("local.png"));
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
    }
    const QString remote = server.url().toString();
    // xhrStatus begins at -1, so the 0 expected later must have been written by the handler. The
    // arguments go in through one arg call, which replaces %1 at all its places and does not look
    // for placeholders inside the inserted texts.
    const QString qml =
        QStringLiteral(R"(
import QtQuick
Item {
    readonly property int remoteStatus: remoteImage.status
    readonly property int localStatus: localImage.status
    readonly property int dataStatus: dataImage.status
    property int xhrState: 0
    property int xhrStatus: -1
    Image { id: remoteImage; source: "%1/image.png" }
    Image { id: localImage; source: "%2" }
    Image { id: dataImage; source: "data:image/png;base64,%3" }
    Text { width: 100; textFormat: Text.RichText; text: "<img src=\"%1/rich.png?notes=budget-cut-20pct\">" }
    Component.onCompleted: {
        const request = new XMLHttpRequest()
        request.onreadystatechange = () => {
            if (request.readyState === XMLHttpRequest.DONE) {
                xhrStatus = request.status
                xhrState = request.readyState
            }
        }
        request.open("GET", "%1/xhr")
        request.send()
    }
}
)")
            .arg(remote, QUrl::fromLocalFile(local).toString(), QString::fromLatin1(png.toBase64()));

    corvinta::test::LogCapture logs;
    QQmlEngine engine;
    // The guard is in place before the component is created, because the images and the
    // XMLHttpRequest start their requests during creation.
    corvinta::ui::guardNetwork(engine);
    QQmlComponent component(&engine);
    // No Guarded.qml is written: the URL only gives the QML text a local base address.
    component.setData(qml.toUtf8(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("Guarded.qml"))));
    // Declared after the engine, so the objects are destroyed before the engine they run in.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();

    // Both outcomes arrive through the event loop. Waiting for the error and for DONE (4) keeps
    // the status check below from reading a request still on its way.
    ASSERT_TRUE(corvinta::test::waitUntil([&] {
        return root->property("remoteStatus").toInt() == 3 /* Image.Error */ &&
               root->property("xhrState").toInt() == 4;
    }));
    // Status 0 means that no HTTP answer came; the server's route would have given a real status.
    EXPECT_EQ(root->property("xhrStatus").toInt(), 0);
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return root->property("localStatus").toInt() == 1; }))
        << "Image.Ready";
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return root->property("dataStatus").toInt() == 1; }));
    // The rich text's image too, once its layout asked for it.
    ASSERT_TRUE(corvinta::test::waitUntil([&] {
        // Exactly three are due: the Image, the rich text's image and the XMLHttpRequest. The
        // whole line is compared, so a message that also wrote the port, the path or the query,
        // such as notes=budget-cut-20pct, would not count and the wait would fail.
        int refused = 0;
        for (const QString& line : logs.lines())
            if (line == QStringLiteral("[QmlNetwork] Refused a request to http://127.0.0.1"))
                ++refused;
        return refused == 3;
    }));
    // A request of the test's own after them all: once it has reached the server, so would
    // any of the screens' have.
    QNetworkAccessManager own;
    std::unique_ptr<QNetworkReply> sentinel(
        own.get(QNetworkRequest(QUrl(remote + QStringLiteral("/sentinel")))));
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return sentinel->isFinished(); }));
    // One request in all, and the next check shows it is the sentinel, so none of the three from
    // QML reached the server.
    EXPECT_EQ(server.totalRequests(), 1);
    EXPECT_EQ(server.requestCount("/sentinel"), 1);
}

// The host matters as well as the scheme: a file URL passes with no host or with localhost, but
// not with fileserver, which names another machine. An address without a scheme, such as
// //example.org/a.png, is refused too.
TEST(QmlNetworkGuard, SchemesItLetsThrough)
{
    using corvinta::ui::qmlMayLoad;
    for (const char* url : {"file:///home/user/a.png", "file://localhost/tmp/a.png", "qrc:/qt/qml/Main.qml",
                            "data:image/png;base64,AAAA"})
        EXPECT_TRUE(qmlMayLoad(QUrl(QString::fromLatin1(url)))) << url;
    for (const char* url : {"http://127.0.0.1/x.png", "https://example.org/a.png", "ftp://example.org/a",
                            "file://fileserver/share/a.png", "image://provider/a", "//example.org/a.png"})
        EXPECT_FALSE(qmlMayLoad(QUrl(QString::fromLatin1(url)))) << url;
}
