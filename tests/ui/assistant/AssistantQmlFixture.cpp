// What the assistant screens' QML tests build on beyond TestApp: the tiny text models put
// where the assistant's model lives, as if downloaded. Registered as Corvinta.AssistantTest.
#include "ModelPaths.h"
#include "OrblyAgentService.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QQmlEngine>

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
};

void registerFixture()
{
    qmlRegisterType<AssistantFixture>("Corvinta.AssistantTest", 1, 0, "AssistantFixture");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerFixture)

#include "AssistantQmlFixture.moc"
