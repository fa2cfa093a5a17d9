/*
 * Works out a thread count from three sources: the calling thread's affinity mask, the CPU
 * topology in sysfs and the cgroup quota. The affinity list gives a count, directly or after its
 * hyper-threads are merged into cores, and capByQuota() lowers that count to the quota. The quota
 * search reads each cgroup line of the process, walks from its directory up to the mount and keeps
 * the smallest limit. A file that can't be read counts as no limit or no topology, never as an
 * error.
 */
#include "CpuBudget.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <sched.h>
#include <utility>

namespace corvinta::compute {

namespace {

const QString kCgroupRoot = QStringLiteral("/sys/fs/cgroup");
const QString kSysCpuRoot = QStringLiteral("/sys/devices/system/cpu");

QString readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 4096 bytes are read, and the trim removes the newline that ends these kernel files,
    // so the number parsers and comparisons see bare text.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// "max 100000" (no limit) or "<quota> <period>", both in microseconds.
std::optional<double> readCpuMax(const QString& file)
{
    const QStringList fields = readSmallFile(file).split(u' ', Qt::SkipEmptyParts);
    // A missing file yields no fields and ends here too, the same as "max".
    if (fields.size() != 2 || fields[0] == u"max")
        return std::nullopt;
    bool quotaOk = false, periodOk = false;
    const double quota = fields[0].toDouble(&quotaOk);
    const double period = fields[1].toDouble(&periodOk);
    if (!quotaOk || !periodOk || quota <= 0 || period <= 0)
        return std::nullopt;
    // "150000 100000" gives 1.5 CPUs.
    return quota / period;
}

// cpu.cfs_quota_us is -1 without a limit.
std::optional<double> readCfsQuota(const QString& dir)
{
    bool quotaOk = false, periodOk = false;
    const double quota = readSmallFile(dir + QStringLiteral("/cpu.cfs_quota_us")).toDouble(&quotaOk);
    const double period = readSmallFile(dir + QStringLiteral("/cpu.cfs_period_us")).toDouble(&periodOk);
    if (!quotaOk || !periodOk || quota <= 0 || period <= 0)
        return std::nullopt;
    return quota / period;
}

// An absent value means unlimited, so it loses to a present one; the result is empty only when
// both are.
std::optional<double> smaller(std::optional<double> a, std::optional<double> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// The smallest quota from `mount` + `path` up to `mount` itself; the mount's own files count
// also when `path` does not exist below it (a container's view of a host path).
template <typename Reader>
std::optional<double> smallestOnTheWayUp(const QString& mount, QString path, Reader read)
{
    std::optional<double> result;
    // Forces exactly one leading slash, so the climb below ends at "/". For "/a/b" the loop visits
    // mount/a/b, mount/a and then the mount itself.
    path = QDir::cleanPath(QStringLiteral("/") + path);
    while (true) {
        const QString dir = path == u"/" ? mount : mount + path;
        // Directories that don't exist are skipped rather than ending the climb, since a parent
        // may still exist and carry a limit.
        if (QFileInfo::exists(dir))
            result = smaller(result, read(dir));
        if (path == u"/")
            break;
        path = QDir::cleanPath(path + QStringLiteral("/.."));
    }
    return result;
}

} // namespace

std::optional<double> cgroupCpuQuota(const QString& cgroupRoot, const QString& procSelfCgroup)
{
    std::optional<double> result;
    for (const QString& line : procSelfCgroup.split(u'\n', Qt::SkipEmptyParts)) {
        // hierarchy-id:controllers:path; the path may itself hold colons.
        const qsizetype first = line.indexOf(u':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(u':', first + 1);
        if (second < 0)
            continue;
        const QString hierarchy = line.left(first);
        const QStringList controllers = line.mid(first + 1, second - first - 1).split(u',');
        const QString path = line.mid(second + 1);
        // A v2 line looks like "0::/a/b": its controller field is empty, which split() turns into
        // a list holding one empty string.
        if (hierarchy == u"0" && controllers == QStringList{QString()}) {
            // v2: one unified hierarchy, mounted at the root (or at root/unified in hybrid mode).
            for (const QString& mount : {cgroupRoot, cgroupRoot + QStringLiteral("/unified")}) {
                // This file marks a v2 mount. The first match ends the search, so only one mount
                // is read for the line.
                if (QFileInfo::exists(mount + QStringLiteral("/cgroup.controllers"))) {
                    result = smaller(result, smallestOnTheWayUp(mount, path, [](const QString& dir) {
                                         return readCpuMax(dir + QStringLiteral("/cpu.max"));
                                     }));
                    break;
                }
            }
        } else if (controllers.contains(u"cpu")) {
            // v1: the cpu controller's own mount, alone or joined with cpuacct.
            for (const QString& name :
                 {QStringLiteral("cpu"), QStringLiteral("cpu,cpuacct"), QStringLiteral("cpuacct,cpu")}) {
                const QString mount = cgroupRoot + u'/' + name;
                if (QFileInfo::exists(mount + QStringLiteral("/cpu.cfs_period_us"))) {
                    // A hybrid system can have both a v1 and a v2 line; the stricter quota of the
                    // two is kept.
                    result = smaller(result, smallestOnTheWayUp(mount, path, readCfsQuota));
                    break;
                }
            }
        }
    }
    return result;
}

std::vector<int> affinityCpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's mask is larger than cpu_set_t. The list is then empty, and
    // capByQuota() turns the count of 0 into 1.
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    }
    return cpus;
}

int physicalCoreCount(const std::vector<int>& cpus, const QString& sysCpuRoot)
{
    // Keyed by package and core together, because core ids repeat between packages. Two CPUs that
    // both report package 0, core 3 add one entry.
    QSet<std::pair<QString, QString>> cores;
    for (const int cpu : cpus) {
        const QString topology = sysCpuRoot + QStringLiteral("/cpu%1/topology/").arg(cpu);
        const QString package = readSmallFile(topology + QStringLiteral("physical_package_id"));
        const QString core = readSmallFile(topology + QStringLiteral("core_id"));
        if (package.isEmpty() || core.isEmpty())
            cores.insert({QStringLiteral("cpu"), QString::number(cpu)});
        else
            cores.insert({package, core});
    }
    return int(cores.size());
}

int capByQuota(int count, std::optional<double> quotaCpus)
{
    // The small addend keeps a quotient that rounding left just under a whole number from losing a
    // CPU. With a count of 8, a quota of 2.5 gives 2; a quota of 0.5 gives 0, which the last line
    // raises to 1.
    if (quotaCpus)
        count = std::min(count, int(std::floor(*quotaCpus + 1e-9)));
    return std::max(1, count);
}

namespace {
std::optional<double> processQuota()
{
    return cgroupCpuQuota(kCgroupRoot, readSmallFile(QStringLiteral("/proc/self/cgroup")));
}
} // namespace

int usableCpuCount()
{
    return capByQuota(int(affinityCpus().size()), processQuota());
}

int usableCoreCount()
{
    // Hyper-threads are merged before the cap: 8 CPUs on 4 cores with a quota of 6 give 4, and
    // with a quota of 3 give 3.
    return capByQuota(physicalCoreCount(affinityCpus(), kSysCpuRoot), processQuota());
}

int engineThreadCount()
{
    return usableCoreCount();
}

} // namespace corvinta::compute
