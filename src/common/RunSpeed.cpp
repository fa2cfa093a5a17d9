/*
 * Keeps the measured rates of each model in a hash behind one mutex, mirrors them in a JSON file,
 * and turns them into time limits. The constructor loads the file; each accepted measurement
 * updates an entry and rewrites the file under the same lock. A limit is worked out by fetching
 * the rate under the lock and then handing it to a free function that touches no shared state. The
 * mutex is not recursive, so a method that holds it must not call another one that locks.
 */
#include "RunSpeed.h"

#include "Log.h"
#include "TimeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace corvinta {

namespace {

bool usable(double rate)
{
    // The rates are used as divisors, so zero is refused; an infinite rate would make the expected
    // time zero.
    return std::isfinite(rate) && rate > 0.0;
}

std::optional<double> rateOf(const QJsonObject& object, QStringView key)
{
    // A missing key or a value that is not a number reads as -1, which usable() refuses, so it
    // ends up as no rate.
    const double rate = object.value(key).toDouble(-1.0);
    return usable(rate) ? std::optional<double>(rate) : std::nullopt;
}

} // namespace

ScaledLimit scaledLimit(double floorSeconds, std::optional<ModelSpeed> speed, int promptTokens, int maxTokens,
                        double slack)
{
    ScaledLimit limit;
    // Filled in before the checks, so that both early returns give the plain floor with `speed`
    // left empty.
    limit.seconds = floorSeconds;
    limit.floorSeconds = floorSeconds;
    // A negative count is taken as zero, so it cannot shorten the expected time of the other part.
    limit.promptTokens = std::max(0, promptTokens);
    limit.maxTokens = std::max(0, maxTokens);
    limit.slack = slack;
    if (limitHasRunOut(floorSeconds))
        return limit;
    if (!speed || !usable(speed->promptTokensPerSecond) || !usable(speed->generatedTokensPerSecond))
        return limit;
    // Set only once both rates have passed the check, which is why describe() may read them
    // whenever `speed` is present.
    limit.speed = speed;
    const double expected =
        limit.promptTokens / speed->promptTokensPerSecond + limit.maxTokens / speed->generatedTokensPerSecond;
    // With a floor of 120 s and a slack of 3, 900 prompt tokens at 45/s and 980 at 9.8/s need 20 +
    // 100 s, so the limit is 360 s. With only 98 tokens to generate it is 3 × 30 = 90 s, and the
    // floor of 120 s holds.
    limit.seconds = std::max(floorSeconds, slack * expected);
    return limit;
}

ScaledAudioLimit scaledAudioLimit(double floorSeconds, std::optional<double> audioSecondsPerSecond,
                                  double audioSeconds, double slack)
{
    ScaledAudioLimit limit;
    limit.seconds = floorSeconds;
    limit.floorSeconds = floorSeconds;
    limit.audioSeconds = std::max(0.0, audioSeconds);
    limit.slack = slack;
    if (limitHasRunOut(floorSeconds) || !audioSecondsPerSecond || !usable(*audioSecondsPerSecond))
        return limit;
    limit.audioSecondsPerSecond = audioSecondsPerSecond;
    // With a floor of 600 s and a slack of 3, 1000 s of audio at a rate of 2 gives 1500 s; 300 s
    // of audio gives 450 s, so the floor holds.
    limit.seconds = std::max(floorSeconds, slack * limit.audioSeconds / *audioSecondsPerSecond);
    return limit;
}

QString ScaledAudioLimit::describe() const
{
    if (limitHasRunOut(floorSeconds))
        return QStringLiteral("%1 s (run out)").arg(seconds, 0, 'f', 0);
    // The second test covers a known rate whose scaled time did not exceed the floor.
    if (!audioSecondsPerSecond || seconds <= floorSeconds)
        return QStringLiteral("%1 s (the floor)").arg(seconds, 0, 'f', 0);
    return QStringLiteral("%1 s (%2 × %3 s of audio at %4 s/s)")
        .arg(seconds, 0, 'f', 0)
        .arg(slack, 0, 'g', 3)
        .arg(audioSeconds, 0, 'f', 0)
        .arg(*audioSecondsPerSecond, 0, 'f', 2);
}

QString ScaledLimit::describe() const
{
    if (limitHasRunOut(floorSeconds))
        return QStringLiteral("%1 s (run out)").arg(seconds, 0, 'f', 0);
    if (!speed || seconds <= floorSeconds)
        return QStringLiteral("%1 s (the floor)").arg(seconds, 0, 'f', 0);
    return QStringLiteral("%1 s (%2 × %3 prompt tokens at %4/s + %5 at %6/s)")
        .arg(seconds, 0, 'f', 0)
        .arg(slack, 0, 'g', 3)
        .arg(promptTokens)
        .arg(speed->promptTokensPerSecond, 0, 'f', 1)
        .arg(maxTokens)
        .arg(speed->generatedTokensPerSecond, 0, 'f', 1);
}

RunSpeedBook::RunSpeedBook(QString file, double slack) : m_file(std::move(file)), m_slack(slack)
{
    // Needs no lock: no other thread can know the object while it is being constructed.
    read();
}

std::optional<ModelSpeed> RunSpeedBook::speed(const QString& model) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_entries.constFind(model);
    if (it == m_entries.cend())
        return std::nullopt;
    const Entry& entry = *it;
    // Each rate falls back to the warm-up by itself, so a run that measured only its prompt is
    // combined with the warm-up's generation rate.
    const std::optional<double> prompt =
        entry.promptRate
            ? entry.promptRate
            : (entry.warmUp ? std::optional<double>(entry.warmUp->promptTokensPerSecond) : std::nullopt);
    const std::optional<double> generation =
        entry.generationRate
            ? entry.generationRate
            : (entry.warmUp ? std::optional<double>(entry.warmUp->generatedTokensPerSecond) : std::nullopt);
    // One rate alone cannot give an expected time, so without a warm-up to fill the gap the model
    // counts as unmeasured.
    if (!prompt || !generation)
        return std::nullopt;
    return ModelSpeed{*prompt, *generation};
}

std::optional<int> RunSpeedBook::lastPromptTokens(const QString& model) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_entries.constFind(model);
    return it == m_entries.cend() ? std::nullopt : it->promptTokens;
}

ScaledLimit RunSpeedBook::limit(const QString& model, double floorSeconds, int promptTokens,
                                int maxTokens) const
{
    // speed() takes and releases the lock itself; m_slack is never changed after construction and
    // needs none.
    return scaledLimit(floorSeconds, speed(model), promptTokens, maxTokens, m_slack);
}

void RunSpeedBook::recordRun(const QString& model, const RunMeasurement& run)
{
    std::lock_guard lock(m_lock);
    // Creates an empty entry for a new model even if the run proves too short; its empty fields
    // read as nothing known.
    Entry& entry = m_entries[model];
    bool changed = false;
    // The two halves are judged separately: 1000 prompt tokens in 20 s store 50/s, while 10
    // generated tokens in the same run leave the earlier generation rate in place.
    if (run.promptTokens >= kMinPromptTokens && run.promptSeconds > 0.0) {
        entry.promptRate = run.promptTokens / run.promptSeconds;
        entry.promptTokens = run.promptTokens;
        changed = true;
    }
    if (run.generatedTokens >= kMinGeneratedTokens && run.generationSeconds > 0.0) {
        entry.generationRate = run.generatedTokens / run.generationSeconds;
        changed = true;
    }
    if (changed)
        write();
}

std::optional<double> RunSpeedBook::audioRate(const QString& model) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_entries.constFind(model);
    return it == m_entries.cend() ? std::nullopt : it->audioRate;
}

ScaledAudioLimit RunSpeedBook::audioLimit(const QString& model, double floorSeconds,
                                          double audioSeconds) const
{
    return scaledAudioLimit(floorSeconds, audioRate(model), audioSeconds, m_slack);
}

void RunSpeedBook::recordAudioRun(const QString& model, double audioSeconds, double seconds)
{
    // Written as negated comparisons so that NaN is refused too; the last test catches a quotient
    // that overflows.
    if (!(audioSeconds >= kMinAudioSeconds) || !(seconds > 0.0) || !std::isfinite(audioSeconds / seconds))
        return;
    std::lock_guard lock(m_lock);
    m_entries[model].audioRate = audioSeconds / seconds;
    write();
}

void RunSpeedBook::setAudioRate(const QString& model, double audioSecondsPerSecond)
{
    std::lock_guard lock(m_lock);
    m_entries[model].audioRate = audioSecondsPerSecond;
    write();
}

void RunSpeedBook::recordWarmUp(const QString& model, const RunMeasurement& warmUp)
{
    if (warmUp.promptTokens <= 0 || !(warmUp.promptSeconds > 0.0))
        return;
    std::lock_guard lock(m_lock);
    // 8 tokens in 0.5 s give 16/s for the prompt and 2/s for generation. The estimate is stored
    // beside the measured rates, which speed() prefers, so a later warm-up never displaces them.
    m_entries[model].warmUp =
        ModelSpeed{warmUp.promptTokens / warmUp.promptSeconds, 1.0 / warmUp.promptSeconds};
    write();
}

void RunSpeedBook::setMeasuredSpeed(const QString& model, ModelSpeed speed)
{
    std::lock_guard lock(m_lock);
    Entry& entry = m_entries[model];
    // Leaves the stored prompt length alone, so lastPromptTokens() still answers from the last
    // measured run.
    entry.promptRate = speed.promptTokensPerSecond;
    entry.generationRate = speed.generatedTokensPerSecond;
    write();
}

void RunSpeedBook::read()
{
    // A missing file is the normal state before the first write, so it is not logged.
    if (m_file.isEmpty() || !QFileInfo::exists(m_file))
        return;
    QFile file(m_file);
    QJsonParseError error{};
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
    // True for a failed open, a parse error and a top-level value that is not an object; the book
    // then starts empty.
    if (!document.isObject()) {
        logLine(u"RunSpeed", QStringLiteral("Ignoring unreadable file ") + m_file);
        return;
    }
    const QJsonObject models = document.object();
    for (auto it = models.begin(); it != models.end(); ++it) {
        const QJsonObject object = it.value().toObject();
        Entry entry;
        entry.promptRate = rateOf(object, u"promptTokensPerSecond");
        entry.generationRate = rateOf(object, u"generatedTokensPerSecond");
        entry.audioRate = rateOf(object, u"audioSecondsPerSecond");
        if (const int tokens = object.value(u"promptTokens").toInt(0); tokens > 0)
            entry.promptTokens = tokens;
        const QJsonObject warm = object.value(u"warmUp").toObject();
        const auto warmPrompt = rateOf(warm, u"promptTokensPerSecond");
        const auto warmGeneration = rateOf(warm, u"generatedTokensPerSecond");
        // The estimate is kept only as a pair, because speed() may take either half from it.
        if (warmPrompt && warmGeneration)
            entry.warmUp = ModelSpeed{*warmPrompt, *warmGeneration};
        m_entries.insert(it.key(), entry);
    }
}

void RunSpeedBook::write() const
{
    if (m_file.isEmpty())
        return;
    QJsonObject models;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        QJsonObject object;
        // Absent values are left out instead of written as zero, and read() turns a missing key
        // back into an empty field.
        if (it->promptRate)
            object.insert(u"promptTokensPerSecond", *it->promptRate);
        if (it->generationRate)
            object.insert(u"generatedTokensPerSecond", *it->generationRate);
        if (it->promptTokens)
            object.insert(u"promptTokens", *it->promptTokens);
        if (it->audioRate)
            object.insert(u"audioSecondsPerSecond", *it->audioRate);
        if (it->warmUp) {
            QJsonObject warm;
            warm.insert(u"promptTokensPerSecond", it->warmUp->promptTokensPerSecond);
            warm.insert(u"generatedTokensPerSecond", it->warmUp->generatedTokensPerSecond);
            object.insert(u"warmUp", warm);
        }
        models.insert(it.key(), object);
    }
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(m_file).path());
    QSaveFile file(m_file);
    // The data goes to a temporary file that replaces the old one only in commit(), so a failed
    // write keeps the previous file. The rates in memory stay valid either way.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(models).toJson()) < 0 || !file.commit())
        logLine(u"RunSpeed", QStringLiteral("Could not write ") + m_file);
}

} // namespace corvinta
