// How many cores this process may run on: what its thread and slot counts are sized by.
#pragma once

#include <cstddef>

namespace svc {

// The cores of the process's affinity mask (a container's or `taskset`'s share, not the
// machine's), at least one.
std::size_t usableCores();

}  // namespace svc
