// What a crash can leave in the data folder, removed at start-up before any request is served:
// transfers that were streaming in (incoming/), half-written thumbnails (derived/*.tmp), and the
// bytes and images of files whose rows are gone (a crash between a permanent delete's commit and
// the removal of its bytes). Nothing a row still names is touched.
#pragma once

#include <cstddef>
#include <filesystem>

#include "common/sqlite.hpp"

namespace svc {

struct SweepCount {
  std::size_t partial = 0;  // incoming transfers and temporary images
  std::size_t orphans = 0;  // bytes and images without a row
};

SweepCount sweepStorage(lumeno::Database& db, const std::filesystem::path& dataDir);

}  // namespace svc
