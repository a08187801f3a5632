// JPEG decoding on libjpeg-turbo: header, APP1 EXIF and XMP, the APP2 ICC profile, APP13 IPTC and
// limits first, then scanlines straight into RGBA (JCS_EXT_RGBA), the layout the resampler takes,
// at full size or reduced by DCT scaling. libjpeg's setjmp error model ends here as an expected; a
// truncated stream and a flood of progressive scans count as errors.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <jerror.h>
#include <jpeglib.h>

#include "image/decode.hpp"

namespace lumeno::image {
namespace {

// Progressive files may hold any number of scans, each a full pass over the coefficients; real
// encoders write about ten, so a few hundred only ever comes from a hostile file.
constexpr int kMaxScans = 500;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void fail(j_common_ptr cinfo, const char* text) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "%s", text);
  std::longjmp(err->jump, 1);
}

extern "C" void lumeno_jdec_on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings are ignored except the end of data: libjpeg would pad the picture with grey and call
// the damaged file a success.
extern "C" void lumeno_jdec_on_message(j_common_ptr cinfo, int level) {
  if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) lumeno_jdec_on_error(cinfo);
}

extern "C" void lumeno_jdec_on_progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    fail(cinfo, "too many progressive scans");
  }
}

// The file through a buffer of our own: libjpeg's stdio source reads 4 KiB at a time, and its fast
// Huffman decoder only runs while an MCU's worst case (512 bytes a block) is buffered, so much of
// each read took the slow one; with 64 KiB a 24 MP picture decodes some 8 % faster. The end of the
// data is handled as jdatasrc.c does: a warning (an error here, see above) and a fake EOI.
constexpr std::size_t kSourceBuffer = 64 * 1024;

struct Source {
  jpeg_source_mgr pub;
  std::FILE* file = nullptr;
  bool started = false;
  std::vector<JOCTET> buffer = std::vector<JOCTET>(kSourceBuffer);
};

extern "C" void lumeno_jsrc_init(j_decompress_ptr) {}
extern "C" void lumeno_jsrc_term(j_decompress_ptr) {}

extern "C" boolean lumeno_jsrc_fill(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  std::size_t got = std::fread(src->buffer.data(), 1, src->buffer.size(), src->file);
  if (got == 0) {
    const auto common = reinterpret_cast<j_common_ptr>(cinfo);
    if (!src->started) {
      cinfo->err->msg_code = JERR_INPUT_EMPTY;
      (*cinfo->err->error_exit)(common);
    }
    cinfo->err->msg_code = JWRN_JPEG_EOF;
    (*cinfo->err->emit_message)(common, -1);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->started = true;
  src->pub.next_input_byte = src->buffer.data();
  src->pub.bytes_in_buffer = got;
  return TRUE;
}

extern "C" void lumeno_jsrc_skip(j_decompress_ptr cinfo, long count) {  // NOLINT(runtime/int)
  if (count <= 0) return;
  auto& pub = *cinfo->src;
  auto left = static_cast<std::size_t>(count);
  while (left > pub.bytes_in_buffer) {
    left -= pub.bytes_in_buffer;
    lumeno_jsrc_fill(cinfo);
  }
  pub.next_input_byte += left;
  pub.bytes_in_buffer -= left;
}

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  jpeg_progress_mgr progress{};
  Source source{};
  Decompressor() {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = lumeno_jdec_on_error;
    err.pub.emit_message = lumeno_jdec_on_message;
    progress.progress_monitor = lumeno_jdec_on_progress;
    source.pub.init_source = lumeno_jsrc_init;
    source.pub.fill_input_buffer = lumeno_jsrc_fill;
    source.pub.skip_input_data = lumeno_jsrc_skip;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = lumeno_jsrc_term;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

// Runs libjpeg calls that may longjmp. Neither this frame nor `f`'s may hold objects with
// destructors: the jump would skip them.
template <class F>
bool guarded(Decompressor& d, F&& f) {
  if (setjmp(d.err.jump)) return false;
  f();
  return true;
}

std::string error_of(const Decompressor& d) {
  return d.err.message;
}

class JpegRows final : public RowDecoder {
 public:
  explicit JpegRows(std::unique_ptr<Decompressor> d) : d_(std::move(d)) {}

  // The IDCT makes M/8 of the picture from each block (libjpeg-turbo takes M = 1..16): most of
  // the inverse transform, colour conversion and upsampling is saved, and for 1/8 only the DC
  // coefficients are used. The entropy decoding is still the whole file's.
  std::expected<RowSize, std::string> shrink_on_load(RowSize stored, std::uint32_t edge) override {
    auto& cinfo = d_->cinfo;
    if (started_) return stored;
    const std::uint64_t longest = std::max(cinfo.image_width, cinfo.image_height);
    unsigned eighths = 1;
    while (eighths < 8 && (longest * eighths + 7) / 8 < edge) ++eighths;
    if (eighths == 8) return stored;
    cinfo.scale_num = eighths;
    cinfo.scale_denom = 8;
    if (!guarded(*d_, [&] { jpeg_calc_output_dimensions(&cinfo); })) {
      return std::unexpected(error_of(*d_));
    }
    return RowSize{cinfo.output_width, cinfo.output_height, cinfo.image_width * eighths / 8.0,
                   cinfo.image_height * eighths / 8.0};
  }

  std::expected<void, std::string> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    auto& cinfo = d_->cinfo;
    if (!started_) {
      if (!guarded(*d_, [&] { jpeg_start_decompress(&cinfo); })) {
        return std::unexpected(error_of(*d_));
      }
      started_ = true;
      cmyk_ = cinfo.out_color_space == JCS_CMYK;
      if (cmyk_) scratch_.resize(std::size_t{cinfo.output_width} * 4);
    }
    const std::size_t stride = std::size_t{cinfo.output_width} * 4;
    for (std::uint32_t i = 0; i < rows; ++i) {
      std::uint8_t* dst = out + i * stride;
      JSAMPROW row[1] = {cmyk_ ? scratch_.data() : dst};
      JDIMENSION got = 0;
      if (!guarded(*d_, [&] { got = jpeg_read_scanlines(&cinfo, row, 1); })) {
        return std::unexpected(error_of(*d_));
      }
      if (got != 1) return std::unexpected("no more scanlines");
      if (cmyk_) cmyk_to_rgba(dst, cinfo.output_width);
    }
    return {};
  }

 private:
  // Adobe writes CMYK inverted (0 = full ink); other writers store it plain.
  void cmyk_to_rgba(std::uint8_t* dst, std::size_t pixels) const {
    const bool inverted = d_->cinfo.saw_Adobe_marker != 0;
    const std::uint8_t* s = scratch_.data();
    for (std::size_t x = 0; x < pixels; ++x, s += 4, dst += 4) {
      const unsigned k = inverted ? s[3] : 255u - s[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned v = inverted ? s[c] : 255u - s[c];
        dst[c] = static_cast<std::uint8_t>((v * k + 127u) / 255u);
      }
      dst[3] = 255;
    }
  }

  std::unique_ptr<Decompressor> d_;
  bool started_ = false;
  bool cmyk_ = false;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace

[[nodiscard]] std::expected<OpenedDecoder, std::string> open_jpeg(std::FILE* file,
                                                                  const DecoderLimits* limits,
                                                                  bool want_pixels) {
  auto d = std::make_unique<Decompressor>();
  auto& cinfo = d->cinfo;
  const bool ok = guarded(*d, [&] {
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &d->progress;
    d->source.file = file;
    cinfo.src = &d->source.pub;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 13, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
  });
  if (!ok) return std::unexpected(error_of(*d));

  OpenedDecoder out;
  out.width = cinfo.image_width;
  out.height = cinfo.image_height;
  if (!want_pixels) return out;
  // A stream whose tables live elsewhere (a TIFF's JPEGTables: a RAW file's preview) opens, then
  // fails at its first row; said here, the caller can still take another way.
  for (int c = 0; c < cinfo.num_components; ++c) {
    const int table = cinfo.comp_info[c].quant_tbl_no;
    if (table < 0 || table >= NUM_QUANT_TBLS || cinfo.quant_tbl_ptrs[table] == nullptr) {
      return std::unexpected(fmt::format("Quantization table 0x{:02x} was not defined", table));
    }
  }
  if (auto e = exceeds_limits(limits, cinfo.image_width, cinfo.image_height,
                              static_cast<std::uint64_t>(cinfo.num_components))) {
    return std::unexpected(*e);
  }
  // Photoshop splits its resources over as many APP13 segments as they need.
  std::vector<std::uint8_t> photoshop;
  constexpr std::string_view kPhotoshop{"Photoshop 3.0\0", 14};
  for (auto* m = cinfo.marker_list; m != nullptr; m = m->next) {
    const std::span<const std::uint8_t> data(m->data, m->data_length);
    if (m->marker == JPEG_APP0 + 1 && !out.exif && data.size() >= 6 &&
        std::memcmp(data.data(), "Exif\0\0", 6) == 0) {
      out.exif.emplace(data.begin() + 6, data.end());
    } else if (m->marker == JPEG_APP0 + 1 && !out.xmp) {
      out.xmp = xmp_from_app1(data);
    } else if (m->marker == JPEG_APP0 + 13 && data.size() > kPhotoshop.size() &&
               std::memcmp(data.data(), kPhotoshop.data(), kPhotoshop.size()) == 0) {
      photoshop.insert(photoshop.end(), data.begin() + kPhotoshop.size(), data.end());
    }
  }
  out.iptc = iptc_resources(photoshop);
  // The profile's chunks (APP2 "ICC_PROFILE") put together by libjpeg; a damaged set is none.
  JOCTET* icc = nullptr;
  unsigned int icc_size = 0;
  if (guarded(*d, [&] { jpeg_read_icc_profile(&cinfo, &icc, &icc_size); }) && icc != nullptr) {
    out.icc.assign(icc, icc + icc_size);
  }
  std::free(icc);  // NOLINT(cppcoreguidelines-no-malloc): libjpeg allocated it with malloc
  if (limits != nullptr) {
    cinfo.mem->max_memory_to_use = static_cast<long>(limits->max_bytes);  // NOLINT(runtime/int)
  }
  cinfo.out_color_space = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK
                              ? JCS_CMYK
                              : JCS_EXT_RGBA;
  out.rows = std::make_unique<JpegRows>(std::move(d));
  return out;
}

}  // namespace lumeno::image
