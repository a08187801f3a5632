// WebP decoding on libwebp: features from the bitstream header, the EXIF, XMP and ICCP chunks
// through the demuxer, and a still picture's rows decoded incrementally as they are asked for, in
// RGBA; an animation gives its first frame on its canvas. A still picture much larger than the
// bound is scaled while it is decoded.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <webp/decode.h>
#include <webp/demux.h>

#include "image/decode.hpp"

namespace lumeno::image {
namespace {

// Enough for every header (RIFF, VP8X and the first frame's header) when only the size is asked.
constexpr std::size_t kHeaderBytes = 64 * 1024;

// Values that no case names fall out of the switch to the last return, so there is text for a
// status of a newer libwebp too.
std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK:
      return "ok";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "suspended";
    case VP8_STATUS_USER_ABORT:
      return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
  }
  return "unknown error";
}

struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
using DemuxPtr = std::unique_ptr<WebPDemuxer, DemuxDeleter>;
struct IDecoderDeleter {
  void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};
using IDecoderPtr = std::unique_ptr<WebPIDecoder, IDecoderDeleter>;

// Address space for a whole picture, of which memory is taken only where rows are written and
// handed back once they have been read.
class Frame {
 public:
  Frame() = default;
  ~Frame() {
    if (map_ != nullptr) ::munmap(map_, mapped_);
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // 2 MiB aligned and offered as huge pages, as pixel buffers are (pixel_memory.cpp): a few
  // dozen faults instead of thousands.
  [[nodiscard]] bool map(std::size_t size) {
    const std::size_t mapped = size + kBlock;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    map_ = static_cast<std::uint8_t*>(p), mapped_ = mapped;
    const auto start = (reinterpret_cast<std::uintptr_t>(p) + kBlock - 1) & ~(kBlock - 1);
    data_ = map_ + (start - reinterpret_cast<std::uintptr_t>(p)), size_ = size;
    ::madvise(data_, size_, MADV_HUGEPAGE);  // a hint; without it the pages are simply small
    return true;
  }
  std::uint8_t* data() const { return data_; }

  // Every byte before `end` has been read: its memory goes back in whole 2 MiB blocks, which
  // the kernel may have made huge pages (splitting one costs more than keeping it).
  void release_below(std::size_t end) {
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    const std::uintptr_t upto = (start + std::min(end, size_)) & ~(kBlock - 1);
    if (upto <= start + released_) return;
    const std::size_t from = (start + released_ + kBlock - 1) & ~(kBlock - 1);
    if (from < upto) ::madvise(reinterpret_cast<void*>(from), upto - from, MADV_DONTNEED);
    released_ = upto - start;
  }

 private:
  static constexpr std::uintptr_t kBlock = 2u << 20;

  std::uint8_t* map_ = nullptr;
  std::size_t mapped_ = 0;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
};

// At most `limit` bytes; with `whole`, a file longer than that is an error rather than cut short.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_up_to(std::FILE* file,
                                                                               std::uint64_t limit,
                                                                               bool whole) {
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[64 * 1024];
  while (data.size() < limit) {
    // Capping the request keeps data from growing past the limit: with a limit of 100000 the first
    // read asks for 65536 bytes and the second for 34464.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, limit - data.size()));
    const std::size_t got = std::fread(chunk, 1, want, file);
    data.insert(data.end(), chunk, chunk + got);
    // A short fread means end of file or a failed read, and only ferror tells them apart. A file
    // that ends before the limit is returned as it is, whatever `whole` says.
    if (got < want) {
      if (std::ferror(file)) return std::unexpected(std::string("read error"));
      return data;
    }
  }
  // The loop ends here with exactly `limit` bytes read, so one more byte is tried: a file of just
  // that length passes, a longer one is refused.
  if (whole && std::fgetc(file) != EOF) {
    return std::unexpected(std::string("file exceeds the memory limit"));
  }
  return data;
}

class WebPRows final : public RowDecoder {
 public:
  WebPRows(std::vector<std::uint8_t> data, DemuxPtr demux, std::uint32_t width,
           std::uint32_t height, bool animated)
      : data_(std::move(data)),
        demux_(std::move(demux)),
        width_(width),
        height_(height),
        animated_(animated) {}

  // libwebp's rescaler takes a still picture to any size while decoding. Twice the bound is kept,
  // so the Lanczos3 pass that follows still sets the sharpness.
  std::expected<RowSize, std::string> shrink_on_load(RowSize stored, std::uint32_t edge) override {
    const std::uint64_t target = std::uint64_t{edge} * 2;
    if (animated_ || !pixels_.empty() || edge == 0 || std::max(width_, height_) <= target) {
      return stored;
    }
    const auto [w, h] = fit_within(width_, height_, static_cast<std::uint32_t>(target));
    scaled_ = true;
    width_ = w;
    height_ = h;
    return RowSize{w, h, static_cast<double>(w), static_cast<double>(h)};
  }

  std::expected<void, std::string> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    const std::size_t stride = std::size_t{width_} * 4;
    if (!animated_) {
      if (auto done = decode_to(next_ + rows); !done) return done;
      std::copy_n(frame_.data() + next_ * stride, rows * stride, out);
      next_ += rows;
      frame_.release_below(next_ * stride);
      return {};
    }
    if (pixels_.empty()) {
      if (auto done = decode_animation(); !done) return done;
    }
    std::copy_n(pixels_.data() + next_ * stride, rows * stride, out);
    next_ += rows;
    return {};
  }

 private:
  // A still picture is decoded by libwebp's incremental decoder, fed the file a piece at a time
  // until `rows` rows are out. libwebp writes each row at its place in one buffer of the whole
  // picture; rows handed out give their memory back, so only a band of it is ever held.
  [[nodiscard]] std::expected<void, std::string> decode_to(std::uint32_t rows) {
    if (error_) return std::unexpected(*error_);
    if (frame_.data() == nullptr) {
      if (auto started = start(); !started) return started;
    }
    while (decoded_ < rows) {
      if (!idec_ || fed_ == data_.size()) return fail(VP8_STATUS_NOT_ENOUGH_DATA);
      fed_ = std::min(data_.size(), fed_ + kFeedBytes);
      const VP8StatusCode status = WebPIUpdate(idec_.get(), data_.data(), fed_);
      if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) return fail(status);
      int last_y = 0;
      if (WebPIDecGetRGB(idec_.get(), &last_y, nullptr, nullptr, nullptr) != nullptr) {
        decoded_ = static_cast<std::uint32_t>(std::max(last_y, 0));
      }
      if (status == VP8_STATUS_OK) {
        if (decoded_ < height_) return fail(VP8_STATUS_NOT_ENOUGH_DATA);
        idec_.reset();
      }
    }
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> start() {
    const std::size_t stride = std::size_t{width_} * 4;
    if (!frame_.map(stride * height_)) return fail(VP8_STATUS_OUT_OF_MEMORY);
    if (!WebPInitDecoderConfig(&config_)) return std::unexpected("libwebp version mismatch");
    if (scaled_) {
      config_.options.use_scaling = 1;
      config_.options.scaled_width = static_cast<int>(width_);
      config_.options.scaled_height = static_cast<int>(height_);
    }
    config_.output.colorspace = MODE_RGBA;
    config_.output.is_external_memory = 1;
    config_.output.u.RGBA.rgba = frame_.data();
    config_.output.u.RGBA.stride = static_cast<int>(stride);
    config_.output.u.RGBA.size = stride * height_;
    // Reads `config_` as long as it decodes.
    idec_.reset(WebPIDecode(nullptr, 0, &config_));
    if (!idec_) return fail(VP8_STATUS_OUT_OF_MEMORY);
    return {};
  }

  // The texts a whole-picture decode gave: any failure of a full-size one reads "bitstream
  // error", a scaled one says why.
  [[nodiscard]] std::expected<void, std::string> fail(VP8StatusCode status) {
    idec_.reset();
    error_ = scaled_ ? status_text(status) : std::string("bitstream error");
    return std::unexpected(*error_);
  }

  [[nodiscard]] std::expected<void, std::string> decode_animation() {
    const std::size_t stride = std::size_t{width_} * 4;
    pixels_.assign(stride * height_, 0);
    // The first frame is a rectangle of the canvas; the rest of the canvas stays transparent.
    if (!demux_) return std::unexpected("cannot read the animation");
    WebPIterator it{};
    if (!WebPDemuxGetFrame(demux_.get(), 1, &it)) return std::unexpected("no frame");
    const auto fx = static_cast<std::uint32_t>(it.x_offset);
    const auto fy = static_cast<std::uint32_t>(it.y_offset);
    const auto fw = static_cast<std::uint32_t>(it.width);
    const auto fh = static_cast<std::uint32_t>(it.height);
    const bool fits = fx <= width_ && fw <= width_ - fx && fy <= height_ && fh <= height_ - fy;
    const std::uint8_t* at =
        fits ? WebPDecodeRGBAInto(it.fragment.bytes, it.fragment.size,
                                  pixels_.data() + std::size_t{fy} * stride + std::size_t{fx} * 4,
                                  pixels_.size() - std::size_t{fy} * stride - std::size_t{fx} * 4,
                                  static_cast<int>(stride))
             : nullptr;
    WebPDemuxReleaseIterator(&it);
    if (at == nullptr) return std::unexpected("bitstream error in the first frame");
    return {};
  }

  // The file is fed this much more at a time: a band of a few dozen rows of a camera's picture.
  static constexpr std::size_t kFeedBytes = 64 * 1024;

  std::vector<std::uint8_t> data_;
  DemuxPtr demux_;
  std::uint32_t width_, height_;
  bool animated_;
  bool scaled_ = false;
  std::uint32_t next_ = 0;
  std::vector<std::uint8_t> pixels_;  // an animation's canvas
  WebPDecoderConfig config_{};
  IDecoderPtr idec_;
  Frame frame_;
  std::size_t fed_ = 0;
  std::uint32_t decoded_ = 0;
  std::optional<std::string> error_;  // the first failure, for every later call
};

}  // namespace

[[nodiscard]] std::expected<OpenedDecoder, std::string> open_webp(std::FILE* file,
                                                                  const DecoderLimits* limits,
                                                                  bool want_pixels) {
  const bool whole = want_pixels;
  auto data = read_up_to(
      file, !whole ? kHeaderBytes : (limits != nullptr ? limits->max_bytes : UINT32_MAX), whole);
  if (!data) return std::unexpected(data.error());
  WebPBitstreamFeatures features{};
  const auto status = WebPGetFeatures(data->data(), data->size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(status_text(status));
  OpenedDecoder out;
  out.width = static_cast<std::uint32_t>(features.width);
  out.height = static_cast<std::uint32_t>(features.height);
  if (!want_pixels) return out;
  if (auto e = exceeds_limits(limits, out.width, out.height, features.has_alpha ? 4 : 3)) {
    return std::unexpected(*e);
  }
  const WebPData bitstream{data->data(), data->size()};
  DemuxPtr demux(WebPDemux(&bitstream));
  if (demux) {
    WebPChunkIterator chunk{};
    if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
      out.exif.emplace(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demux.get(), "XMP ", 1, &chunk)) {
      out.xmp.emplace(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
      out.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
  }
  out.rows = std::make_unique<WebPRows>(std::move(*data), std::move(demux), out.width, out.height,
                                        features.has_animation != 0);
  return out;
}

}  // namespace lumeno::image
