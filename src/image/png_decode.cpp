// PNG decoding on libpng: the user limits are set before IHDR is read; ahead of IDAT, eXIf is the
// EXIF block, iCCP the colour profile and the "XML:com.adobe.xmp" iTXt the XMP packet; libpng's own
// transforms give 8-bit RGBA rows (palette and tRNS expanded, 16-bit scaled with rounding).
// libpng's setjmp error model ends here as an expected.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string_view>

#include <png.h>

#include "image/decode.hpp"

namespace lumeno::image {
namespace {

// Where a libpng error lands: the handler writes the message here and jumps to the point that
// guarded last saved. A message over 255 characters is cut.
struct ErrorState {
  std::jmp_buf jump;
  char message[256];
};

// libpng requires that an error handler does not return, so this one leaves by longjmp and guarded
// then returns false.
extern "C" void lumeno_png_on_error(png_structp png, png_const_charp text) {
  auto* e = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::snprintf(e->message, sizeof e->message, "%s", text);
  std::longjmp(e->jump, 1);
}

extern "C" void lumeno_png_on_warning(png_structp, png_const_charp) {}

// libpng keeps the address of `err`, so a Reader must stay where it was built; it cannot be copied
// or moved, and is passed on by unique_ptr.
struct Reader {
  ErrorState err{};
  png_structp png = nullptr;
  png_infop info = nullptr;
  Reader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, lumeno_png_on_error,
                                 lumeno_png_on_warning);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
};

// Runs libpng calls that may longjmp; neither this frame nor `f`'s may hold objects with
// destructors.
template <class F>
bool guarded(Reader& r, F&& f) {
  // setjmp gives 0 when called and 1 when the error handler jumps back. The saved point dies with
  // this frame, so each later batch of calls that may fail needs a guarded of its own.
  if (setjmp(r.err.jump)) return false;
  f();
  return true;
}

class PngRows final : public RowDecoder {
 public:
  PngRows(std::unique_ptr<Reader> r, std::uint32_t width, std::uint32_t height, bool interlaced)
      : r_(std::move(r)), width_(width), height_(height), interlaced_(interlaced) {}

  // Rows come out in order, and the caller must not ask for more than height_ in total. An
  // interlaced picture is decoded whole on the first call and then copied out piece by piece, with
  // next_ as the position; otherwise libpng keeps the position itself and next_ stays 0.
  std::expected<void, std::string> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    const std::size_t stride = std::size_t{width_} * 4;
    if (interlaced_) {
      // Seven passes over the picture: it has to be whole before the first row is final.
      if (whole_.empty()) {
        whole_.resize(stride * height_);
        pointers_.resize(height_);
        for (std::uint32_t y = 0; y < height_; ++y) pointers_[y] = whole_.data() + y * stride;
        if (!guarded(*r_, [&] { png_read_image(r_->png, pointers_.data()); })) {
          return std::unexpected(std::string(r_->err.message));
        }
      }
      std::copy_n(whole_.data() + next_ * stride, rows * stride, out);
      next_ += rows;
      return {};
    }
    for (std::uint32_t i = 0; i < rows; ++i) {
      std::uint8_t* row = out + i * stride;
      if (!guarded(*r_, [&] { png_read_row(r_->png, row, nullptr); })) {
        return std::unexpected(std::string(r_->err.message));
      }
    }
    return {};
  }

 private:
  std::unique_ptr<Reader> r_;
  std::uint32_t width_, height_;
  bool interlaced_;
  std::uint32_t next_ = 0;
  std::vector<std::uint8_t> whole_;
  // These point into whole_, which must not be resized once they are set.
  std::vector<png_bytep> pointers_;
};

}  // namespace

[[nodiscard]] std::expected<OpenedDecoder, std::string> open_png(std::FILE* file,
                                                                 const DecoderLimits* limits,
                                                                 bool want_pixels) {
  auto r = std::make_unique<Reader>();
  if (r->png == nullptr || r->info == nullptr) return std::unexpected("cannot create PNG reader");
  png_uint_32 width = 0, height = 0;
  int depth = 0, color = 0, interlace = 0;
  const bool ok = guarded(*r, [&] {
    png_init_io(r->png, file);
    if (limits != nullptr) png_set_user_limits(r->png, limits->max_width, limits->max_height);
    // Reads up to the first IDAT, so metadata chunks placed after the pixels are not seen. A
    // picture over the limits fails here.
    png_read_info(r->png, r->info);
    png_get_IHDR(r->png, r->info, &width, &height, &depth, &color, &interlace, nullptr, nullptr);
  });
  if (!ok) return std::unexpected(std::string(r->err.message));

  OpenedDecoder out;
  out.width = width;
  out.height = height;
  if (!want_pixels) return out;
  // Counted before the transforms are set, so this is the file's own layout: 16-bit RGB gives 3 *
  // 2 = 6 bytes a pixel, a palette picture 1.
  const unsigned channels = png_get_channels(r->png, r->info);
  if (auto e = exceeds_limits(limits, width, height, channels * (depth > 8 ? 2u : 1u))) {
    return std::unexpected(*e);
  }
  png_uint_32 exif_size = 0;
  png_bytep exif = nullptr;
  // The getters lend pointers to memory that libpng owns, so the EXIF block, the profile and the
  // packet are all copied out.
  if (png_get_eXIf_1(r->png, r->info, &exif_size, &exif) != 0 && exif != nullptr) {
    out.exif.emplace(exif, exif + exif_size);
  }
  png_charp icc_name = nullptr;
  int icc_compression = 0;
  png_bytep icc = nullptr;
  png_uint_32 icc_size = 0;
  if (png_get_iCCP(r->png, r->info, &icc_name, &icc_compression, &icc, &icc_size) != 0 &&
      icc != nullptr) {
    out.icc.assign(icc, icc + icc_size);
  }
  png_textp texts = nullptr;
  const int text_count = png_get_text(r->png, r->info, &texts, nullptr);
  for (int i = 0; i < text_count; ++i) {
    const png_text& t = texts[i];
    // Plain tEXt and zTXt entries have lower compression values, so only iTXt passes. Its length
    // is in itxt_length, and the first match wins.
    if (t.compression >= PNG_ITXT_COMPRESSION_NONE && t.key != nullptr &&
        std::string_view(t.key) == "XML:com.adobe.xmp" && t.text != nullptr) {
      const auto* text = reinterpret_cast<const std::uint8_t*>(t.text);
      out.xmp.emplace(text, text + t.itxt_length);
      break;
    }
  }
  bool interlaced = false;
  const bool set = guarded(*r, [&] {
    png_set_expand(r->png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(r->png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) {
      png_set_gray_to_rgb(r->png);
    }
    // Pictures without alpha become opaque; FILLER_AFTER puts the byte last, as RGBA needs.
    png_set_add_alpha(r->png, 0xFF, PNG_FILLER_AFTER);
    interlaced = png_set_interlace_handling(r->png) > 1;
    png_read_update_info(r->png, r->info);
  });
  if (!set) return std::unexpected(std::string(r->err.message));
  // read_rows steps by width * 4 bytes, so a longer row from libpng would write past its place in
  // the output.
  if (png_get_rowbytes(r->png, r->info) != std::size_t{width} * 4) {
    return std::unexpected("unexpected row layout");
  }
  // The reader now belongs to the rows, but `file` does not: the caller has to keep it open until
  // the last row is read.
  out.rows = std::make_unique<PngRows>(std::move(r), width, height, interlaced);
  return out;
}

}  // namespace lumeno::image
