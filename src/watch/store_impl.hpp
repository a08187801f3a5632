// Shared by the store's source files only: the lock-and-translate wrapper every public call goes
// through, and the few helpers they share.
#pragma once

#include <type_traits>

#include <fmt/format.h>

#include "common/sqlite.hpp"
#include "watch/store.hpp"

namespace lumeno::watch {

template <class F>
auto SyncStore::locked(F&& work) -> Result<decltype(work())> {
  const std::lock_guard lock(mutex_);
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      return {};
    } else {
      return work();
    }
  } catch (const SqlError& error) {
    return std::unexpected(fmt::format("sync state: {}", error.what()));
  }
}

}  // namespace lumeno::watch
