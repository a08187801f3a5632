// GIF decoding on giflib: the logical screen is the picture, the first frame is drawn on a
// transparent canvas with its transparent index; interlaced frames are put back in row order.
#include <algorithm>
#include <cstdio>

#include <gif_lib.h>

#include "image/decode.hpp"

namespace lumeno::image {
namespace {

// Read callback for giflib, which passes back the FILE given to DGifOpen as UserData. The early
// return keeps a negative length from turning into a huge size_t, and a short count tells giflib
// that the data ran out.
extern "C" int lumeno_gif_read_file(GifFileType* gif, GifByteType* buf, int len) {
  if (len <= 0) return 0;
  return static_cast<int>(
      std::fread(buf, 1, static_cast<std::size_t>(len), static_cast<std::FILE*>(gif->UserData)));
}

// Frees giflib's state only: the FILE was supplied through a callback, so it stays open and
// belongs to the caller. A close error has nowhere to go and is dropped.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "unknown GIF error";
}

// Hands out RGBA rows from a canvas that holds the whole picture. The frame is decoded on the
// first read, because interlaced lines arrive out of order and the frame may cover only part of
// the screen.
class GifRows final : public RowDecoder {
 public:
  // width_ and height_ are read through gif_, so gif_ must stay declared before them. The limits
  // are copied, so the caller's pointer need not outlive this call.
  GifRows(GifPtr gif, const DecoderLimits* limits)
      : gif_(std::move(gif)),
        width_(static_cast<std::uint32_t>(gif_->SWidth)),
        height_(static_cast<std::uint32_t>(gif_->SHeight)),
        limits_(limits != nullptr ? std::optional<DecoderLimits>(*limits) : std::nullopt) {}

  std::expected<void, std::string> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    // An empty canvas means nothing has been drawn yet. This works because open_gif refuses a
    // screen with a zero side.
    if (canvas_.empty()) {
      if (auto drawn = draw_first_frame(); !drawn) return drawn;
    }
    const std::size_t stride = std::size_t{width_} * 4;
    // next_ counts rows already delivered: at width 100 the stride is 400, so after 10 rows
    // copying resumes at byte 4000. Callers must not ask for more than height_ rows in total.
    std::copy_n(canvas_.data() + next_ * stride, rows * stride, out);
    next_ += rows;
    return {};
  }

 private:
  std::string error() const { return gif_error(gif_->Error); }

  [[nodiscard]] std::expected<void, std::string> draw_first_frame() {
    canvas_.assign(std::size_t{width_} * height_ * 4, 0);  // transparent
    // This value is negative, so no palette index equals it and every pixel is drawn unless an
    // extension names a transparent one.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) return std::unexpected(error());
      if (type == TERMINATE_RECORD_TYPE) return std::unexpected("no image in the file");
      if (type == IMAGE_DESC_RECORD_TYPE) break;
      if (type != EXTENSION_RECORD_TYPE) continue;
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif_.get(), &code, &ext) == GIF_ERROR) return std::unexpected(error());
      // An extension is a chain of sub-blocks that ends with a null pointer. It has to be read to
      // the end before the next record can be.
      while (ext != nullptr) {
        if (code == GRAPHICS_EXT_FUNC_CODE) {
          GraphicsControlBlock gcb{};
          // ext[0] is the sub-block's length and the data follows it. If several control blocks
          // precede the image, the last valid one wins.
          if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) {
            transparent = gcb.TransparentColor;
          }
        }
        if (DGifGetExtensionNext(gif_.get(), &ext) == GIF_ERROR) return std::unexpected(error());
      }
    }
    if (DGifGetImageDesc(gif_.get()) == GIF_ERROR) return std::unexpected(error());
    const GifImageDesc& desc = gif_->Image;
    // The frame's own colour table takes precedence over the one shared by the whole file.
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif_->SColorMap;
    if (map == nullptr) return std::unexpected("no colour map");
    if (desc.Width <= 0 || desc.Height <= 0) return std::unexpected("empty frame");
    const auto fw = static_cast<std::uint32_t>(desc.Width);
    const auto fh = static_cast<std::uint32_t>(desc.Height);
    // A frame may claim far more than the screen; its lines are decoded only to be clipped, so
    // it gets the decoder's limits too.
    if (auto e = exceeds_limits(limits_ ? &*limits_ : nullptr, fw, fh, 1)) {
      return std::unexpected("frame: " + *e);
    }
    if (std::uint64_t{fw} * fh > kPixelCap)
      return std::unexpected("frame larger than the pixel cap");
    std::vector<GifPixelType> line(fw);
    const auto put_line = [&](std::uint32_t r) {
      // Signed 64-bit positions let a frame hang over any edge. With Left 90, frame width 20 and
      // screen width 100, the first 10 pixels land in columns 90 to 99 and the rest are skipped.
      const std::int64_t y = std::int64_t{desc.Top} + r;
      if (y < 0 || y >= height_) return;
      std::uint8_t* dst = canvas_.data() + static_cast<std::size_t>(y) * width_ * 4;
      for (std::uint32_t i = 0; i < fw; ++i) {
        const std::int64_t x = std::int64_t{desc.Left} + i;
        if (x < 0 || x >= width_) continue;
        const int index = line[i];
        // The canvas pixel keeps its initial zeros, alpha included.
        if (index == transparent) continue;
        std::uint8_t* p = dst + static_cast<std::size_t>(x) * 4;
        if (index < map->ColorCount) {
          p[0] = map->Colors[index].Red;
          p[1] = map->Colors[index].Green;
          p[2] = map->Colors[index].Blue;
        } else {
          // An index past the end of the palette becomes opaque black instead of reading beyond
          // the table.
          p[0] = p[1] = p[2] = 0;
        }
        p[3] = 255;
      }
    };
    // Lines that fall off the screen must still be read, since the compressed data can only be
    // decoded in sequence.
    const auto read_line = [&] {
      return DGifGetLine(gif_.get(), line.data(), static_cast<int>(fw)) != GIF_ERROR;
    };
    if (desc.Interlace) {
      // The four interlace passes: for a frame of 10 lines they deliver rows 0 and 8, then 4, then
      // 2 and 6, then 1, 3, 5, 7 and 9.
      static constexpr std::uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (std::uint32_t r = kStart[pass]; r < fh; r += kStep[pass]) {
          if (!read_line()) return std::unexpected(error());
          put_line(r);
        }
      }
    } else {
      for (std::uint32_t r = 0; r < fh; ++r) {
        if (!read_line()) return std::unexpected(error());
        put_line(r);
      }
    }
    return {};
  }

  GifPtr gif_;
  std::uint32_t width_, height_;
  std::optional<DecoderLimits> limits_;
  std::uint32_t next_ = 0;
  std::vector<std::uint8_t> canvas_;
};

}  // namespace

// DGifOpen reads the header and screen size, which is enough when no pixels are wanted. Otherwise
// the returned rows keep reading from file, so it must stay open until the first read_rows call
// has finished.
[[nodiscard]] std::expected<OpenedDecoder, std::string> open_gif(std::FILE* file,
                                                                 const DecoderLimits* limits,
                                                                 bool want_pixels) {
  int error = 0;
  GifPtr gif(DGifOpen(file, lumeno_gif_read_file, &error));
  if (!gif) return std::unexpected(gif_error(error));
  OpenedDecoder out;
  out.width = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
  out.height = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
  // Returns with rows unset, and giflib's handle is closed on the way out. Size limits are not
  // applied on this path.
  if (!want_pixels) return out;
  if (out.width == 0 || out.height == 0) return std::unexpected("empty logical screen");
  if (auto e = exceeds_limits(limits, out.width, out.height, 4)) return std::unexpected(*e);
  // Ownership of the handle moves into the row decoder, so the size has to be taken from it before
  // this.
  out.rows = std::make_unique<GifRows>(std::move(gif), limits);
  return out;
}

}  // namespace lumeno::image
