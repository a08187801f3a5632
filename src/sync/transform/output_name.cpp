// The transform's output names and the process-wide counter behind them; the counter is the only
// state the transforms share, an atomic fetch-and-add, never a lock.
#include "sync/transform/output_name.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

namespace lumeno::sync {
namespace {

std::atomic<std::uint64_t> g_output_counter{0};

// 255 bytes less "-", 16 hex digits, "-", 16 hex digits and ".jpg".
constexpr std::size_t kMaxStemBytes = 255 - 38;

std::string_view within_name_limit(std::string_view stem) {
  if (stem.size() <= kMaxStemBytes) return stem;
  std::size_t end = kMaxStemBytes;
  // Not inside a UTF-8 sequence: back to the byte that starts a character.
  while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) --end;
  return stem.substr(0, end);
}

}  // namespace

std::string output_file_name(std::string_view stem) {
  const std::uint64_t seq = g_output_counter.fetch_add(1, std::memory_order_relaxed);
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const std::uint64_t time = since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
  return fmt::format("{}-{:x}-{:x}.jpg", within_name_limit(stem), time, seq);
}

}  // namespace lumeno::sync
