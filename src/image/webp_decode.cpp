// WebP decoding on libwebp: features from the bitstream header, the EXIF, XMP and ICCP chunks
// through the demuxer, and pixels decoded straight into RGBA; an animation gives its first frame on
// its canvas. A still picture much larger than the bound is scaled while it is decoded.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "image/decode.hpp"

namespace lumeno::image {
namespace {

// Enough for every header (RIFF, VP8X and the first frame's header) when only the size is asked.
constexpr std::size_t kHeaderBytes = 64 * 1024;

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

// At most `limit` bytes; with `whole`, a file longer than that is an error rather than cut short.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_up_to(std::FILE* file,
                                                                               std::uint64_t limit,
                                                                               bool whole) {
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[64 * 1024];
  while (data.size() < limit) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, limit - data.size()));
    const std::size_t got = std::fread(chunk, 1, want, file);
    data.insert(data.end(), chunk, chunk + got);
    if (got < want) {
      if (std::ferror(file)) return std::unexpected(std::string("read error"));
      return data;
    }
  }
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
    if (pixels_.empty()) {
      if (auto done = decode(); !done) return done;
    }
    const std::size_t stride = std::size_t{width_} * 4;
    std::copy_n(pixels_.data() + next_ * stride, rows * stride, out);
    next_ += rows;
    return {};
  }

 private:
  [[nodiscard]] std::expected<void, std::string> decode() {
    const std::size_t stride = std::size_t{width_} * 4;
    pixels_.assign(stride * height_, 0);
    if (scaled_) {
      WebPDecoderConfig config;
      if (!WebPInitDecoderConfig(&config)) return std::unexpected("libwebp version mismatch");
      config.options.use_scaling = 1;
      config.options.scaled_width = static_cast<int>(width_);
      config.options.scaled_height = static_cast<int>(height_);
      config.output.colorspace = MODE_RGBA;
      config.output.is_external_memory = 1;
      config.output.u.RGBA.rgba = pixels_.data();
      config.output.u.RGBA.stride = static_cast<int>(stride);
      config.output.u.RGBA.size = pixels_.size();
      const auto status = WebPDecode(data_.data(), data_.size(), &config);
      WebPFreeDecBuffer(&config.output);
      if (status != VP8_STATUS_OK) return std::unexpected(status_text(status));
      return {};
    }
    if (!animated_) {
      if (WebPDecodeRGBAInto(data_.data(), data_.size(), pixels_.data(), pixels_.size(),
                             static_cast<int>(stride)) == nullptr) {
        return std::unexpected("bitstream error");
      }
      return {};
    }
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

  std::vector<std::uint8_t> data_;
  DemuxPtr demux_;
  std::uint32_t width_, height_;
  bool animated_;
  bool scaled_ = false;
  std::uint32_t next_ = 0;
  std::vector<std::uint8_t> pixels_;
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
