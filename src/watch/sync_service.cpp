// Opening the sync state and the lease-guarded hand-over of watched photos.
#include "watch/sync_service.hpp"

#include <iostream>

namespace lumeno::watch {

// Ties the stored rules, the folder watcher and a lease that decides which page receives the
// watched photos. A page calls take(): a granted claim brings the waiting photos, while a new
// owner first has its account's rules loaded into the watcher. Tray actions that arrive with no
// lease held wait here for the next granted take().
std::expected<std::unique_ptr<SyncService>, std::string> SyncService::open(
    const std::filesystem::path& data_dir, bridge::EventSink& events, Options options) {
  auto store = SyncStore::open(data_dir / "sync.db");
  if (!store) return std::unexpected(store.error());
  if (const auto& aside = (*store)->moved_aside()) {
    std::cerr << "[sync] the sync state file was damaged; it was kept as " << aside->string()
              << " and a new one started\n";
  }
  std::unique_ptr<SyncService> service(new SyncService());
  service->store_ = std::move(*store);
  // The callback holds a reference to the event sink, so the sink must live as long as the watcher
  // may call it.
  auto watcher = Watcher::start(
      *service->store_, options.watcher,
      [&events](std::size_t waiting) {
        bridge::Json payload = bridge::Json::object();
        payload["count"] = waiting;
        events.emit(kWatchReadyEvent, payload);
      },
      [](const std::string& line) { std::cout << line << '\n'
                                              << std::flush; });
  if (!watcher) return std::unexpected(watcher.error());
  service->watcher_ = std::move(*watcher);
  service->lease_ = std::make_unique<AgentLease>(options.lease_expiry, options.quiet_lease_expiry);
  return service;
}

Result<SyncService::Taken> SyncService::take(const std::string& account, const std::string& page,
                                             bool quiet) {
  const auto claim = lease_->claim(page, account, AgentLease::Clock::now(), quiet);
  // A refused page returns before the pending action is touched, so the action stays for the page
  // that gets the lease.
  if (!claim.granted) return Taken{};
  std::optional<std::string> action;
  {
    const std::lock_guard lock(pending_mutex_);
    // Exchanged under the lock, so one action is handed out once.
    action = std::exchange(pending_action_, std::nullopt);
  }
  if (claim.new_owner) {
    auto rules = store_->rules(account);
    if (!rules) return std::unexpected(rules.error());
    // What waits was found for the old owner; the new scan finds it again for this one.
    watcher_->watch(std::move(*rules), true);
    return Taken{true, {}, std::move(action)};
  }
  return Taken{true, watcher_->take(), std::move(action)};
}

void SyncService::release(const std::string& page) {
  if (lease_->release(page)) watcher_->watch({}, true);
}

void SyncService::page_gone() {
  lease_->drop();
}

// Rules of an account without the lease need no reload here, as take() reads them from the store
// when a new owner claims it. Passing false, unlike there, does not ask for a fresh start.
Result<void> SyncService::rules_changed(const std::string& account) {
  if (lease_->account(AgentLease::Clock::now()) != account) return {};
  auto rules = store_->rules(account);
  if (!rules) return std::unexpected(rules.error());
  watcher_->watch(std::move(*rules), false);
  return {};
}

}  // namespace lumeno::watch

namespace lumeno::watch {

// True means an account holds the lease and nothing was stored. Otherwise the action is kept,
// replacing an earlier one still waiting.
bool SyncService::tray_action(const std::string& action) {
  if (lease_->account(AgentLease::Clock::now())) return true;
  const std::lock_guard lock(pending_mutex_);
  pending_action_ = action;
  return false;
}

}  // namespace lumeno::watch
