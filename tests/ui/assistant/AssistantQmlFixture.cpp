// What the assistant screens' QML tests build on beyond TestApp: the tiny text models put
// where the assistant's model lives, as if downloaded, and a server on 127.0.0.1 that counts
// what reaches it. Registered as Corvinta.AssistantTest.
#include "LocalHttpServer.h"
#include "ModelPaths.h"
#include "OrblyAgentService.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QQmlEngine>
#include <memory>

namespace {

class AssistantFixture : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Links a made model ("qwen3-tiny.gguf", or "qwen3-tiny-eot.gguf" that ends its answers at
    // once) into the assistant's model folder; false when the fixture is missing.
    Q_INVOKABLE bool installModel(const QString& fixture)
    {
        const QString source = QStringLiteral(CORVINTA_FIXTURES_DIR) + u'/' + fixture;
        if (!QFile::exists(source))
            return false;
        const QString dir = corvinta::ModelPaths::modelDir(corvinta::OrblyAgentService::kModelId);
        QDir().mkpath(dir);
        const QString target = dir + QStringLiteral("/Qwen3-4B-Q4_K_M.gguf");
        QFile::remove(target);
        return QFile::link(source, target);
    }

    // A server on 127.0.0.1 that counts the requests reaching it; its address
    // ("http://127.0.0.1:port").
    Q_INVOKABLE QString startServer()
    {
        m_server = std::make_unique<corvinta::test::LocalHttpServer>();
        return m_server->url().toString();
    }
    Q_INVOKABLE int requestCount() const { return m_server ? m_server->totalRequests() : 0; }
    Q_INVOKABLE QStringList requestTargets() const
    {
        QStringList targets;
        if (m_server)
            for (const auto& request : m_server->requests())
                targets << QString::fromUtf8(request.target);
        return targets;
    }

private:
    std::unique_ptr<corvinta::test::LocalHttpServer> m_server;
};

void registerFixture()
{
    qmlRegisterType<AssistantFixture>("Corvinta.AssistantTest", 1, 0, "AssistantFixture");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerFixture)

#include "AssistantQmlFixture.moc"
