#pragma once
// Starting and timing whole programs for the benchmarks that compare one
// command with another side by side in the same run.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace BenchSupport {

using TClock = std::chrono::steady_clock;

/// Starts AArgv[0] (a path) with standard input, output and error on /dev/null.
/// AFileLimit > 0: the child's soft limit of open descriptors.
pid_t Spawn(const std::vector<std::string>& AArgv, rlim_t AFileLimit = 0);

/// Wall time of one run to its end, in milliseconds; exits the bench on a failed run.
double Timed(const std::vector<std::string>& AArgv);

double Median(std::vector<double> AValues);

/// Runs A and B ARounds times each, alternating which goes first; medians in ms.
std::pair<double, double> SideBySide(int ARounds, const std::vector<std::string>& A, const std::vector<std::string>& B);

}  // namespace BenchSupport
