// Memory for pixel buffers: large ones 2 MiB aligned with a transparent-huge-page hint.
#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "image/image.hpp"

namespace lumeno::image {
namespace {

constexpr std::size_t kHugePage = 2u << 20;
constexpr std::size_t kHugeFrom = 8u << 20;

}  // namespace

void* allocate_pixels(std::size_t bytes) {
  if (bytes < kHugeFrom) {
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
  }
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
  ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint; without it the pages are simply small
  return p;
}

void free_pixels(void* p, std::size_t) noexcept {
  std::free(p);
}

}  // namespace lumeno::image
