// The writer and the readers of the service's database.
#include "connections.hpp"

namespace svc {
namespace {

// The reader this thread holds, and whose it is (a unit test may run several services).
struct Held {
  const Connections* owner = nullptr;
  lumeno::Database* reader = nullptr;
};
// One slot per thread, so a thread can hold one lease at a time: a second would overwrite the
// first, and ending either clears the slot.
thread_local Held held;

}  // namespace

std::expected<void, std::string> Connections::openReaders(const std::filesystem::path& file,
                                                          std::size_t count) {
  readers_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto reader = lumeno::Database::open_reader(file);
    if (!reader) return std::unexpected(reader.error().what());
    readers_.push_back(std::move(*reader));
  }
  // Pointers are taken once every reader is in place, since a vector that grew afterwards would
  // move the readers and leave these dangling.
  for (auto& reader : readers_) free_.push_back(&reader);
  return {};
}

Connections::ReadLease::ReadLease(Connections& owner, lumeno::Database& reader)
    : owner_(owner), reader_(reader) {
  held = {&owner_, &reader_};
}

Connections::ReadLease::~ReadLease() {
  // Cleared before the reader goes back, so this thread no longer points at it when another thread
  // can take it.
  held = {};
  owner_.giveBack(reader_);
}

Connections::ReadLease Connections::read() {
  std::unique_lock hold(mutex_);
  freed_.wait(hold, [&] { return !free_.empty(); });
  auto* reader = free_.back();
  free_.pop_back();
  return {*this, *reader};
}

bool Connections::reading() const {
  return held.owner == this;
}

lumeno::Database& Connections::current() {
  // A lease on another Connections does not count here: its thread gets this object's writer.
  return held.owner == this ? *held.reader : writer_;
}

void Connections::giveBack(lumeno::Database& reader) {
  {
    const std::lock_guard guard(mutex_);
    free_.push_back(&reader);
  }
  freed_.notify_one();
}

}  // namespace svc
