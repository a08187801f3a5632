// How many cores this process may run on: what its thread pools and slot counts are sized by.
#pragma once

#include <cstddef>

namespace lumeno {

// The cores of the process's affinity mask (a container's or `taskset`'s share, not the
// machine's), at least one.
std::size_t usable_cores();

}  // namespace lumeno
