// The cores of the affinity mask.
#include "common/usable_cores.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace lumeno {

std::size_t usable_cores() {
  // std::thread::hardware_concurrency counts every core the machine has online, also those the
  // process may not use, and thread pools sized by it oversubscribe a pinned or confined process
  // (and each thread costs memory). It is the fallback, and may report 0 when the count is unknown.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(CPU_COUNT(&set)));
  }
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

}  // namespace lumeno
