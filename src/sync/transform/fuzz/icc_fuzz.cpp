// libFuzzer entry: icc_one of fuzz_entries.hpp.
#include "sync/transform/fuzz/fuzz_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumeno::sync::fuzz::icc_one({data, size});
  return 0;
}
