// TIFF decoding on libtiff: the first directory, read through libtiff's RGBA interface one strip or
// tile row at a time, with its premultiplied alpha taken back to straight alpha. The Orientation
// tag is reported as the orientation and libtiff's own flipping is switched off, so it is applied
// exactly once. Errors come through a per-handle handler.
#include <sys/stat.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include <tiffio.h>

#include "image/decode.hpp"

namespace lumeno::image {
namespace {

// Opens a TIFF from the caller's FILE and returns its size, metadata and a reader that decodes
// rows on demand. open_tiff connects libtiff to the stdio callbacks, reads the tags and moves the
// Handle into TiffRows, which keeps the libtiff state alive from then on. The first read_rows call
// starts the RGBA reader; rows are then copied out of a chunk that fill replaces once it is used
// up. The error sink sits inside the heap-allocated Handle, so the address given to libtiff
// survives that move. The FILE must stay open for as long as rows are read.
struct ErrorSink {
  std::string message = "unknown TIFF error";
};

extern "C" int lumeno_tiff_on_error(TIFF*, void* user, const char* module, const char* format,
                                    va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  // A later error overwrites an earlier one, so callers see the last message, its formatted part
  // cut to 511 characters.
  static_cast<ErrorSink*>(user)->message =
      module != nullptr ? std::string(module) + ": " + text : std::string(text);
  // Nonzero tells libtiff the error is handled, so its global handler does not run as well.
  return 1;
}

extern "C" int lumeno_tiff_on_warning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// libtiff reads through these procedures from the FILE the caller owns.
extern "C" tmsize_t lumeno_tiff_proc_read(thandle_t h, void* buf, tmsize_t size) {
  // A negative size would turn into a huge count in the cast to size_t.
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(
      std::fread(buf, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(h)));
}
extern "C" tmsize_t lumeno_tiff_proc_write(thandle_t, void*, tmsize_t) {
  return 0;
}
extern "C" toff_t lumeno_tiff_proc_seek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<std::FILE*>(h);
  // toff_t is unsigned: a larger offset would become negative as off_t.
  if (off > static_cast<toff_t>(INT64_MAX)) return static_cast<toff_t>(-1);
  if (fseeko(f, static_cast<off_t>(off), whence) != 0) return static_cast<toff_t>(-1);
  // fseeko only reports success, while libtiff expects the resulting position.
  return static_cast<toff_t>(ftello(f));
}
// Leaves the FILE open, because TIFFClose must not close what the caller owns.
extern "C" int lumeno_tiff_proc_close(thandle_t) {
  return 0;
}
// fstat gives the size without moving the read position; failure is reported as size 0.
extern "C" toff_t lumeno_tiff_proc_size(thandle_t h) {
  struct stat st {};
  if (fstat(fileno(static_cast<std::FILE*>(h)), &st) != 0) return 0;
  return static_cast<toff_t>(st.st_size);
}
extern "C" int lumeno_tiff_proc_map(thandle_t, void**, toff_t*) {
  return 0;
}
extern "C" void lumeno_tiff_proc_unmap(thandle_t, void*, toff_t) {}

struct Handle {
  ErrorSink errors;
  TIFF* tif = nullptr;
  TIFFRGBAImage image{};
  bool image_begun = false;
  ~Handle() {
    // The RGBA state refers to the open TIFF, so it is ended before TIFFClose, and only if Begin
    // succeeded.
    if (image_begun) TIFFRGBAImageEnd(&image);
    if (tif != nullptr) TIFFClose(tif);
  }
};

// libtiff's RGBA raster carries premultiplied colour: associated alpha as stored, unassociated
// multiplied in by libtiff itself. Every later step takes straight alpha, so the colour is divided
// back out, to the nearest level (opaque pixels, all of them without alpha, stay as they are).
std::uint8_t straight(std::uint32_t premultiplied, std::uint32_t alpha) {
  // Alpha 0 would divide by zero, and at 255 the division changes nothing.
  if (alpha == 0 || alpha == 255) return static_cast<std::uint8_t>(premultiplied);
  // Adding alpha / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
  // Colour above its alpha, such as 200 at 100, would give 510 and is capped at 255.
  return static_cast<std::uint8_t>(
      std::min<std::uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha));
}

class TiffRows final : public RowDecoder {
 public:
  TiffRows(std::unique_ptr<Handle> h, std::uint32_t width, std::uint32_t height)
      : h_(std::move(h)), width_(width), height_(height) {}

  // Continues where the previous call stopped, so calls together may ask for at most height_ rows.
  std::expected<void, std::string> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    if (!h_->image_begun) {
      char emsg[1024] = "";
      if (!TIFFRGBAImageBegin(&h_->image, h_->tif, 1, emsg)) return std::unexpected(emsg);
      h_->image_begun = true;
      // Rows come in stored order; the Orientation tag is applied by the orientation step.
      h_->image.req_orientation = ORIENTATION_TOPLEFT;
      // Begin has filled this from the file's tag; with both fields equal libtiff has nothing to
      // flip.
      h_->image.orientation = ORIENTATION_TOPLEFT;
      std::uint32_t block = 0;
      if (TIFFIsTiled(h_->tif)) {
        TIFFGetField(h_->tif, TIFFTAG_TILELENGTH, &block);
      } else {
        TIFFGetFieldDefaulted(h_->tif, TIFFTAG_ROWSPERSTRIP, &block);
      }
      // The default rows per strip is the largest 32-bit value, which becomes the full height
      // here; 0 becomes 1. The clamp needs height_ of at least 1, which open_tiff checks.
      chunk_rows_ = std::clamp<std::uint32_t>(block, 1, height_);
    }
    for (std::uint32_t i = 0; i < rows; ++i) {
      // True on the first row too, as start and count begin at 0. With chunks of 10 rows, a
      // request for 16 fills at rows 0 and 10, and the next call goes on at row 16 in the second
      // chunk.
      if (next_ >= chunk_start_ + chunk_count_) {
        if (auto filled = fill(next_); !filled) return filled;
      }
      const std::uint32_t* src = chunk_.data() + std::size_t{next_ - chunk_start_} * width_;
      std::uint8_t* dst = out + std::size_t{i} * width_ * 4;
      for (std::uint32_t x = 0; x < width_; ++x, dst += 4) {
        const std::uint32_t a = TIFFGetA(src[x]);
        dst[0] = straight(TIFFGetR(src[x]), a);
        dst[1] = straight(TIFFGetG(src[x]), a);
        dst[2] = straight(TIFFGetB(src[x]), a);
        dst[3] = static_cast<std::uint8_t>(a);
      }
      ++next_;
    }
    return {};
  }

 private:
  [[nodiscard]] std::expected<void, std::string> fill(std::uint32_t start) {
    chunk_start_ = start;
    // The last chunk may be short: 25 rows in chunks of 10 give 10, 10 and 5. Starts stay
    // multiples of chunk_rows_, so a strip or tile row is not split between two fills.
    chunk_count_ = std::min(chunk_rows_, height_ - start);
    chunk_.assign(std::size_t{width_} * chunk_count_, 0);
    h_->image.row_offset = static_cast<int>(start);
    h_->image.col_offset = 0;
    if (!TIFFRGBAImageGet(&h_->image, chunk_.data(), width_, chunk_count_)) {
      return std::unexpected(h_->errors.message);
    }
    return {};
  }

  std::unique_ptr<Handle> h_;
  std::uint32_t width_, height_;
  std::uint32_t chunk_rows_ = 1;
  std::uint32_t chunk_start_ = 0, chunk_count_ = 0;
  std::uint32_t next_ = 0;
  std::vector<std::uint32_t> chunk_;
};

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

}  // namespace

[[nodiscard]] std::expected<OpenedDecoder, std::string> open_tiff(std::FILE* file,
                                                                  const DecoderLimits* limits,
                                                                  bool want_pixels) {
  auto h = std::make_unique<Handle>();
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) return std::unexpected("cannot create TIFF options");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), lumeno_tiff_on_error, &h->errors);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), lumeno_tiff_on_warning, nullptr);
  if (limits != nullptr) {
    // Caps each single libtiff allocation, not their total.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limits->max_bytes));
  }
  // "m": no memory mapping, libtiff reads through the procedures above.
  h->tif = TIFFClientOpenExt("tiff", "rm", file, lumeno_tiff_proc_read, lumeno_tiff_proc_write,
                             lumeno_tiff_proc_seek, lumeno_tiff_proc_close, lumeno_tiff_proc_size,
                             lumeno_tiff_proc_map, lumeno_tiff_proc_unmap, options.get());
  if (h->tif == nullptr) return std::unexpected(h->errors.message);
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(h->tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(h->tif, TIFFTAG_IMAGELENGTH, &height)) {
    return std::unexpected("no image size");
  }
  OpenedDecoder out;
  out.width = width;
  out.height = height;
  // Size-only callers leave before the limit, empty-image and format checks; out.rows stays unset
  // and the Handle closes the TIFF.
  if (!want_pixels) return out;
  std::uint16_t samples = 1, bits = 1, orientation = 1;
  TIFFGetFieldDefaulted(h->tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(h->tif, TIFFTAG_BITSPERSAMPLE, &bits);
  // Whole bytes per stored pixel, at least 1: four 16-bit samples give 8, while one 1-bit sample
  // gives 0 and is raised to 1.
  if (auto e = exceeds_limits(limits, width, height,
                              std::max<std::uint64_t>(1, std::uint64_t{samples} * bits / 8))) {
    return std::unexpected(*e);
  }
  if (width == 0 || height == 0) return std::unexpected("empty image");
  char emsg[1024] = "";
  // Rejects layouts the RGBA interface cannot convert now, rather than at the first read_rows.
  if (!TIFFRGBAImageOK(h->tif, emsg)) return std::unexpected(std::string(emsg));
  if (TIFFGetFieldDefaulted(h->tif, TIFFTAG_ORIENTATION, &orientation)) {
    out.orientation = orientation;
  }
  std::uint32_t xmp_size = 0;
  void* xmp = nullptr;
  // libtiff owns the memory behind the returned pointer, which is valid only while the TIFF is
  // open.
  if (TIFFGetField(h->tif, TIFFTAG_XMLPACKET, &xmp_size, &xmp) && xmp != nullptr && xmp_size > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(xmp);
    out.xmp.emplace(bytes, bytes + xmp_size);
  }
  std::uint32_t iptc_size = 0;
  void* iptc = nullptr;
  if (TIFFGetField(h->tif, TIFFTAG_RICHTIFFIPTC, &iptc_size, &iptc) && iptc != nullptr &&
      iptc_size > 0) {
    out.iptc = iptc_resource_of({static_cast<const std::uint8_t*>(iptc), iptc_size});
  }
  std::uint32_t icc_size = 0;
  void* icc = nullptr;
  if (TIFFGetField(h->tif, TIFFTAG_ICCPROFILE, &icc_size, &icc) && icc != nullptr) {
    const auto* bytes = static_cast<const std::uint8_t*>(icc);
    out.icc.assign(bytes, bytes + icc_size);
  }
  // Must come after the last tag read, since the move leaves h null.
  out.rows = std::make_unique<TiffRows>(std::move(h), width, height);
  return out;
}

}  // namespace lumeno::image
