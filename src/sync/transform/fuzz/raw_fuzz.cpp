// libFuzzer entry: raw_one of fuzz_entries.hpp (does nothing in a build without RAW).
#include "sync/transform/fuzz/fuzz_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumeno::sync::fuzz::raw_one({data, size});
  return 0;
}
