// The service's connections to its database: the writer, which handlers use under Service::lock,
// and readers for the endpoints that only read, which run side by side without the lock (SQLite
// WAL readers), so those endpoints scale with cores instead of queueing for one connection.
// Handlers call `svc.db` alike either way: on a thread holding a reader (a ReadLease), `svc.db`
// is that reader, which refuses to write.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite.hpp"

namespace svc {

class Connections {
 public:
  // Only the writer until openReaders.
  explicit Connections(lumeno::Database writer) : writer_(std::move(writer)) {}
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;

  // `count` readers of `file`, the writer's database; before the first request.
  [[nodiscard]] std::expected<void, std::string> openReaders(const std::filesystem::path& file,
                                                             std::size_t count);
  bool hasReaders() const { return !readers_.empty(); }

  // A reader for this thread until destroyed.
  class ReadLease {
   public:
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;
    ~ReadLease();

   private:
    friend class Connections;
    ReadLease(Connections& owner, lumeno::Database& reader);
    Connections& owner_;
    lumeno::Database& reader_;
  };
  // Waits for a free reader; only when hasReaders().
  [[nodiscard]] ReadLease read();
  // Whether this thread holds a reader of these connections.
  bool reading() const;

  // The connection this thread uses: its reader, else the writer.
  lumeno::Database& current();
  // Handlers hand `svc.db` to functions that take the database itself.
  operator lumeno::Database&() { return current(); }  // NOLINT(google-explicit-constructor)

  // The database's own interface, on the current connection; the names are its.
  template <typename... Args>
  lumeno::Statement query(std::string_view sql, const Args&... args) {
    return current().query(sql, args...);
  }
  template <typename... Args>
  void exec(std::string_view sql, const Args&... args) {
    current().exec(sql, args...);
  }
  void script(const std::string& sql) { current().script(sql); }
  std::int64_t changes() { return current().changes(); }
  // NOLINTNEXTLINE(readability-identifier-naming)
  std::int64_t last_insert_rowid() { return current().last_insert_rowid(); }
  bool idle() { return current().idle(); }
  // NOLINTNEXTLINE(readability-identifier-naming)
  bool in_transaction() { return current().in_transaction(); }
  // NOLINTNEXTLINE(readability-identifier-naming)
  bool read_only() { return current().read_only(); }

 private:
  void giveBack(lumeno::Database& reader);

  lumeno::Database writer_;
  std::vector<lumeno::Database> readers_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<lumeno::Database*> free_;
};

}  // namespace svc
