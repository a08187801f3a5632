// Room kept back on the data folder's disk so that deleting still works when it is full. SQLite
// writes even to delete (its log, then the pages), so on a full disk a user could not make room;
// the service holds a file of a few megabytes it gives up when the disk is nearly full, before a
// request that deletes, and makes again once there is room. Checking the free space is one
// statvfs, cheap enough for every request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace svc {

class DiskReserve {
 public:
  DiskReserve(std::filesystem::path file, std::uint64_t bytes);

  // Before a request: gives the room up for one that deletes when the disk is nearly full, and
  // takes it again once the disk has room for it twice over.
  void beforeRequest(bool deletes);
  // Whether the room is held now (not given up, and not lacking since the start).
  bool held();

 private:
  bool make();
  std::uint64_t freeBytes() const;

  std::mutex mutex_;
  std::filesystem::path file_;
  std::uint64_t bytes_;
  bool held_ = false;
};

// Whether files can be made in `dir`: the error's text when not. A full disk is not an error here:
// the service must start to let its users delete.
[[nodiscard]] std::optional<std::string> cannotWriteIn(const std::filesystem::path& dir);

}  // namespace svc
