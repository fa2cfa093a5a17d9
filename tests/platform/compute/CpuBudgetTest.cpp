// The CPU budget: cgroup quotas (v1 and v2, nested, a container's view of a host path), the
// physical cores of an affinity mask, and the live mask of this process.
#include "CpuBudget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <string>

using namespace corvinta::compute;

namespace {

// Writes files below a temporary root: {"cpu.max" relative path, content}.
struct FakeTree
{
    // The folder and its contents are deleted with the tree, so the tree must outlive the call
    // that reads from its path.
    QTemporaryDir dir;
    // A failed ASSERT returns from this helper alone: the test is marked failed, but its caller
    // carries on with the next file.
    void write(const std::string& relative, const std::string& content)
    {
        const QString path = dir.path() + u'/' + QString::fromStdString(relative);
        // Creates the missing parents and accepts existing ones, so several files can share a
        // folder.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text ends at its first NUL byte. The file is flushed and closed as it leaves scope,
        // before the code under test opens it.
        file.write(content.c_str());
    }
};

struct QuotaCase
{
    const char* name;
    std::map<std::string, std::string> files;
    // The text of the process's cgroup list itself, not a path to it: one "id:controllers:path"
    // entry a line.
    const char* procSelfCgroup;
    // In CPUs, so 0.5 is half of one. Empty stands for no limit, and equally for an unreadable
    // quota or no cgroup files at all.
    std::optional<double> expected;
};

class CgroupQuota : public ::testing::TestWithParam<QuotaCase>
{
};

TEST_P(CgroupQuota, IsTheSmallestQuotaOnTheProcessPath)
{
    FakeTree tree;
    for (const auto& [path, content] : GetParam().files)
        tree.write(path, content);
    const std::optional<double> quota =
        cgroupCpuQuota(tree.dir.path(), QString::fromUtf8(GetParam().procSelfCgroup));
    // Must stop the test on a mismatch: past this point a quota that is set means an expected
    // value that is set, so both can be dereferenced below.
    ASSERT_EQ(quota.has_value(), GetParam().expected.has_value());
    if (quota) {
        EXPECT_DOUBLE_EQ(*quota, *GetParam().expected);
    }
}

// Present at the root of each v2 tree and absent from the v1 trees.
const std::string v2 = "cgroup.controllers";

// A quota is its time divided by its period: V2ParentIsSmaller has 150000 / 100000 = 1.5 on the
// parent and 4.0 on the child, so 1.5 wins. In v1 the two numbers are separate files and -1 means
// no limit. V1NoLimit puts a memory line first, so the cpu controller's line has to be found among
// others, and ColonInPath shows that a colon after the second one belongs to the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, CgroupQuota,
    ::testing::Values(
        QuotaCase{"V2NoLimit", {{v2, "cpu"}, {"app/cpu.max", "max 100000"}}, "0::/app\n", std::nullopt},
        QuotaCase{"V2TwoCpus", {{v2, "cpu"}, {"app/cpu.max", "200000 100000"}}, "0::/app\n", 2.0},
        QuotaCase{"V2ParentIsSmaller",
                  {{v2, "cpu"}, {"user/cpu.max", "150000 100000"}, {"user/app/cpu.max", "400000 100000"}},
                  "0::/user/app\n",
                  1.5},
        // Inside a container the host path does not exist; the container's root holds the quota.
        QuotaCase{"V2ContainerRoot", {{v2, "cpu"}, {"cpu.max", "300000 100000"}}, "0::/docker/abc123\n", 3.0},
        QuotaCase{"V2Malformed", {{v2, "cpu"}, {"app/cpu.max", "lots"}}, "0::/app\n", std::nullopt},
        QuotaCase{"V1NoLimit",
                  {{"cpu,cpuacct/cpu.cfs_period_us", "100000"},
                   {"cpu,cpuacct/job/cpu.cfs_quota_us", "-1"},
                   {"cpu,cpuacct/job/cpu.cfs_period_us", "100000"}},
                  "12:memory:/job\n4:cpu,cpuacct:/job\n",
                  std::nullopt},
        QuotaCase{"V1HalfACpu",
                  {{"cpu/cpu.cfs_period_us", "100000"},
                   {"cpu/job/cpu.cfs_quota_us", "50000"},
                   {"cpu/job/cpu.cfs_period_us", "100000"}},
                  "4:cpu:/job\n",
                  0.5},
        QuotaCase{"NoCgroupFileSystem", {}, "0::/app\n", std::nullopt},
        QuotaCase{"ColonInPath", {{v2, "cpu"}, {"a:b/cpu.max", "100000 100000"}}, "0::/a:b\n", 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct CoreCase
{
    const char* name;
    // Logical CPU numbers, matched to the cpu0 to cpu3 folders the test writes.
    std::vector<int> cpus;
    int expected;
};

class PhysicalCores : public ::testing::TestWithParam<CoreCase>
{
};

// Four logical CPUs on two cores (two hyper-threads each), one package; CPU 4 has no topology.
TEST_P(PhysicalCores, CountsEachCoreOnce)
{
    FakeTree tree;
    // Indexed by logical CPU: 0 and 1 share core 0, 2 and 3 share core 1.
    const int coreOf[] = {0, 0, 1, 1};
    for (int cpu = 0; cpu < 4; ++cpu) {
        const std::string dir = "cpu" + std::to_string(cpu) + "/topology/";
        tree.write(dir + "physical_package_id", "0\n");
        tree.write(dir + "core_id", std::to_string(coreOf[cpu]) + "\n");
    }
    EXPECT_EQ(physicalCoreCount(GetParam().cpus, tree.dir.path()), GetParam().expected);
}

// WithoutTopology: CPUs 0 and 1 fold into one core, and CPU 4, which has no files, counts as a
// core of its own, giving 2. An empty list gives 0 here; no minimum of one is applied at this
// step.
INSTANTIATE_TEST_SUITE_P(Cases, PhysicalCores,
                         ::testing::Values(CoreCase{"AllFour", {0, 1, 2, 3}, 2},
                                           CoreCase{"SiblingsOnly", {0, 1}, 1},
                                           CoreCase{"OnePerCore", {0, 2}, 2},
                                           CoreCase{"WithoutTopology", {0, 1, 4}, 2},
                                           CoreCase{"None", {}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CapCase
{
    const char* name;
    int count;
    std::optional<double> quota;
    int expected;
};

class QuotaCap : public ::testing::TestWithParam<CapCase>
{
};

TEST_P(QuotaCap, RoundsDownAndKeepsOne)
{
    EXPECT_EQ(capByQuota(GetParam().count, GetParam().quota), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotaCap,
                         ::testing::Values(CapCase{"NoQuota", 8, std::nullopt, 8},
                                           CapCase{"QuotaBelowCount", 8, 2.5, 2},
                                           CapCase{"QuotaAboveCount", 2, 6.0, 2},
                                           CapCase{"ExactQuota", 8, 3.0, 3}, CapCase{"TinyQuota", 8, 0.2, 1},
                                           CapCase{"NoCpus", 0, std::nullopt, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The live budget follows this thread's affinity mask, as taskset would set it.
TEST(LiveBudget, FollowsTheAffinityMask)
{
    cpu_set_t original;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof original, &original), 0);
    const std::vector<int> all = affinityCpus();
    // Calling front() on an empty list below would be undefined.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(int(all.size()), CPU_COUNT(&original));
    EXPECT_GE(usableCpuCount(), 1);
    // An upper bound, not an equality: a cgroup quota where the test runs may lower the count.
    EXPECT_LE(usableCpuCount(), int(all.size()));
    EXPECT_LE(usableCoreCount(), usableCpuCount());

    cpu_set_t one;
    CPU_ZERO(&one);
    // A CPU taken from the current mask is one this thread may already run on.
    CPU_SET(all.front(), &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    // Results are only collected while the thread is pinned and are checked after the mask is
    // restored, so no failed check can return early and leave later tests in this process on one
    // CPU.
    const std::vector<int> pinned = affinityCpus();
    const int cpus = usableCpuCount();
    const int cores = usableCoreCount();
    const int threads = engineThreadCount();
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof original, &original), 0);

    EXPECT_EQ(pinned, std::vector<int>{all.front()});
    // Exact on any machine: one CPU is the most the mask allows, and a quota cannot take the count
    // below one.
    EXPECT_EQ(cpus, 1);
    EXPECT_EQ(cores, 1);
    EXPECT_EQ(threads, 1);
}
