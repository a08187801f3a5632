// The schema of the service's database, brought up to date at start-up (migrations.cpp).
#pragma once

#include <expected>
#include <string>

#include "common/sqlite.hpp"

namespace svc {

// Applies the numbered migrations that the schema_migrations table does not list yet; answers how
// many it applied.
[[nodiscard]] std::expected<int, std::string> migrate(lumeno::Database& db);

}  // namespace svc
