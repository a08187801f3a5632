// Pixel buffers and the pixel steps of a conversion: orientation, fitting into a bound, Lanczos3
// resampling, flattening onto white and 8-bit RGBA row conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace lumeno::image {

// Large buffers are aligned to 2 MiB and offered to the kernel as huge pages: one fault per
// 2 MiB instead of per 4 KiB when a working image is first written.
void* allocate_pixels(std::size_t bytes);
void free_pixels(void* p, std::size_t bytes) noexcept;

// Leaves new elements uninitialised: every pixel buffer is written in full right after it is
// made, and zeroing tens of megabytes first would cost as much as a resampling pass.
template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {  // NOLINT(readability-identifier-naming): the allocator interface's name
    using other = UninitAllocator<U>;  // NOLINT(readability-identifier-naming): likewise
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_pixels(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_pixels(p, n * sizeof(T)); }
};
using PixelBuffer = std::vector<std::uint8_t, UninitAllocator<std::uint8_t>>;

// 8-bit interleaved pixels, rows tightly packed; RGBA when channels is 4, RGB when 3.
template <std::uint32_t Channels>
struct Image8 {
  static constexpr std::uint32_t kChannels = Channels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelBuffer pixels;

  Image8() = default;
  Image8(std::uint32_t w, std::uint32_t h)
      : width(w), height(h), pixels(std::size_t{w} * h * Channels) {}
  std::size_t stride() const { return std::size_t{width} * Channels; }
  std::uint8_t* row(std::uint32_t y) { return pixels.data() + y * stride(); }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + y * stride(); }
};
using RgbaImage = Image8<4>;
using RgbImage = Image8<3>;

// The orientation step: EXIF orientation 2..8 applied to the pixels (5..8 swap the sides); 1 and
// anything else leave the image as it is.
RgbaImage apply_orientation(RgbaImage image, std::uint16_t orientation);
// Whether `orientation` turns the picture a quarter, so its upright width is the stored height.
inline bool swaps_sides(std::uint16_t orientation) {
  return orientation >= 5 && orientation <= 8;
}

// New size for fitting width x height into a square of `edge`, never below 1 x 1.
std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t edge);

// Separable Lanczos3 resampling that takes its source row by row, so a caller can feed it straight
// from a decoder and never hold the full-size picture. Rows are RGBA, top to bottom.
class Lanczos3 {
 public:
  Lanczos3(std::uint32_t src_width, std::uint32_t src_height, std::uint32_t dst_width,
           std::uint32_t dst_height);
  // Only `covered_width` x `covered_height` of the source, from its top left, is mapped onto the
  // result: a source whose last column or row stands for part of a pixel only (a JPEG decoded at a
  // reduced scale) keeps its geometry.
  Lanczos3(std::uint32_t src_width, std::uint32_t src_height, std::uint32_t dst_width,
           std::uint32_t dst_height, double covered_width, double covered_height);
  ~Lanczos3();
  Lanczos3(const Lanczos3&) = delete;
  Lanczos3& operator=(const Lanczos3&) = delete;

  // `count` source rows of src_width RGBA pixels each, contiguous.
  void push_rows(const std::uint8_t* rows, std::uint32_t count);
  // The resampled image; every source row must have been pushed.
  RgbaImage finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Tests only: keep to the portable kernels even where the AVX2 ones would be chosen.
void resize_portable_only(bool on);

// The whole resize of an image held in memory.
RgbaImage resize_lanczos3(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

// Composites RGBA over opaque white with integer arithmetic and truncating division.
RgbImage flatten_on_white(const RgbaImage& image);
// The same for one row of `pixels`.
void flatten_row(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t pixels);

// Row conversions into 8-bit RGBA that the decoders share. 16-bit samples are scaled to the
// nearest 8-bit value.
void grey_to_rgba(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels);
void grey_alpha_to_rgba(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels);
void rgb_to_rgba(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels);
inline std::uint8_t scale16(std::uint16_t v) {
  return static_cast<std::uint8_t>((v + 128u) / 257u);
}

}  // namespace lumeno::image
