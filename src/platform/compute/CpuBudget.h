#pragma once
// How many CPUs this process may really use, for sizing the engines' thread pools.
//
//   const int threads = compute::engineThreadCount(); // physical cores we may run on
//   llm::LoadOptions options{threads};
//
// The machine's CPU count is not the answer: a process pinned with taskset, or a container
// with a CPU quota, may run on far fewer CPUs, and ggml's worker threads wait for each other by
// spinning, so one thread too many on a busy core costs a scheduler time slice at every step
// of every graph. The budget is the affinity mask of the calling thread, capped by the CPU
// quota of the process's cgroup (v2 cpu.max, or v1 cpu.cfs_quota_us / cpu.cfs_period_us, the
// smallest quota on the way up the hierarchy), rounded down and never below one.
//
// Thread rules: every function reads the system afresh and may be called from any thread.
#include <QString>
#include <optional>
#include <vector>

namespace corvinta::compute {

// Logical CPUs of the affinity mask, capped by the cgroup quota.
int usableCpuCount();

// Physical cores among the CPUs of the affinity mask (hyper-threads of one core count once),
// capped by the cgroup quota.
int usableCoreCount();

// The default thread count for text generation, prompt processing and transcription: the
// usable physical cores. On the machines measured, a second hyper-thread per core adds
// nothing to these memory-bound kernels and makes the spinning barriers slower.
int engineThreadCount();

// The pieces, with the file system roots as parameters.

// CPUs allowed by the cgroup quota, or none when there is no quota. `procSelfCgroup` is the
// text of /proc/self/cgroup; `cgroupRoot` is where the cgroup file systems are mounted
// (/sys/fs/cgroup). A container usually sees its own cgroup as the root, while
// /proc/self/cgroup may name the host's path: then the root's own files count.
std::optional<double> cgroupCpuQuota(const QString& cgroupRoot, const QString& procSelfCgroup);

// The CPUs of the calling thread's affinity mask, in increasing order.
std::vector<int> affinityCpus();

// Distinct physical cores among `cpus`, from the topology files under `sysCpuRoot`
// (/sys/devices/system/cpu); a CPU without topology files counts as a core of its own.
int physicalCoreCount(const std::vector<int>& cpus, const QString& sysCpuRoot);

// A count capped by a quota of CPUs: rounded down, at least one.
int capByQuota(int count, std::optional<double> quotaCpus);

} // namespace corvinta::compute
