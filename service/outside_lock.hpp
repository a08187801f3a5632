// Slow work without the service lock. Every handler runs under Service::lock; password hashing
// (argon2, slow on purpose) and mail delivery step out of it, so a burst of sign-ins or PIN
// guesses does not hold up every other request. Only while the database connection is idle:
// inside a transaction, or with a statement part way through its rows, other requests' statements
// would interleave with this one's, so the work then runs under the lock. What the handler read
// before may have changed after: it checks again what it relies on.
#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

#include "api.hpp"

namespace svc {

// The caller holds svc.lock; it holds it again when this returns or throws.
template <typename Work>
std::invoke_result_t<Work> outsideLock(Service& svc, Work&& work) {
  // A reader's request holds no lock to release.
  if (!svc.db.idle() || svc.db.reading()) return std::forward<Work>(work)();
  class Relock {
   public:
    explicit Relock(std::mutex& lock) : lock_(lock) { lock_.unlock(); }
    Relock(const Relock&) = delete;
    Relock& operator=(const Relock&) = delete;
    ~Relock() { lock_.lock(); }

   private:
    std::mutex& lock_;
  };
  const Relock relock(svc.lock);
  return std::forward<Work>(work)();
}

}  // namespace svc
