// The JPEG writer on libjpeg-turbo: baseline, 4:4:4, the Annex K tables scaled by the library's own
// IJG quality function, standard Huffman tables; the EXIF APP1 goes in right after SOI, XMP, the
// colour profile and IPTC after the JFIF header. libjpeg's setjmp error model ends here as an
// expected.
#include "image/jpeg_encode.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <jpeglib.h>

namespace lumeno::image {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void lumeno_jenc_on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

extern "C" void lumeno_jenc_on_message(j_common_ptr) {}

// Owns the compressor and the memory destination's buffers. The first buffer is ours: libjpeg
// frees only the buffers it grew into itself, and hands the last one back only when an encode
// finishes, so after a failure part-way `buffer` still names the first one, which libjpeg never
// frees (a buffer it had allocated would already be gone).
struct Compressor {
  static constexpr std::size_t kFirstBufferBytes = 64 * 1024;
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  unsigned char* first = static_cast<unsigned char*>(std::malloc(kFirstBufferBytes));
  unsigned char* buffer = first;
  unsigned long size = first != nullptr ? kFirstBufferBytes : 0;  // NOLINT(runtime/int): libjpeg's
  Compressor() {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = lumeno_jenc_on_error;
    err.pub.output_message = lumeno_jenc_on_message;
  }
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    if (buffer != first) std::free(first);  // NOLINT: malloc'd above
    std::free(buffer);                      // NOLINT: ours, or allocated by libjpeg with malloc
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// Hands the encoder row `y` as RGB; `scratch` holds width * 3 bytes when a row must be made, and
// for pulled rows is the blank row an encode that stopped runs out on.
struct RowSource {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const RgbImage* rgb = nullptr;    // rows taken as they are
  const RgbaImage* rgba = nullptr;  // rows flattened on white first
  std::uint8_t* scratch = nullptr;
  RgbRowSource* pulled = nullptr;  // rows asked for in order; null when it stops

  JSAMPROW row(std::uint32_t y) const {
    // libjpeg only reads the rows.
    if (pulled != nullptr) return const_cast<std::uint8_t*>(pulled->next_row());
    if (rgb != nullptr) return const_cast<std::uint8_t*>(rgb->row(y));
    flatten_row(rgba->row(y), scratch, width);
    return scratch;
  }
};

// Everything that can longjmp runs in here; the frame holds no object with a destructor, so the
// jump skips nothing that needs running.
bool compress(Compressor& c, const RowSource& rows, int quality) {
  // volatile: set between setjmp and a longjmp that may follow.
  volatile bool stopped = false;
  if (setjmp(c.err.jump)) return false;
  jpeg_create_compress(&c.cinfo);
  jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
  c.cinfo.image_width = rows.width;
  c.cinfo.image_height = rows.height;
  c.cinfo.input_components = 3;
  c.cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c.cinfo);  // YCbCr, JFIF APP0, standard Huffman tables, baseline
  for (int i = 0; i < c.cinfo.num_components; ++i) {
    c.cinfo.comp_info[i].h_samp_factor = 1;
    c.cinfo.comp_info[i].v_samp_factor = 1;
  }
  c.cinfo.optimize_coding = FALSE;
  jpeg_set_quality(&c.cinfo, quality, TRUE);  // clamps 0 to 1 and >100 to 100, entries to 1..255
  jpeg_start_compress(&c.cinfo, TRUE);
  while (c.cinfo.next_scanline < c.cinfo.image_height) {
    JSAMPROW row[1] = {stopped ? nullptr : rows.row(c.cinfo.next_scanline)};
    // Stopped, the encode still runs to its end on blank rows: the memory destination's growing
    // buffer is only handed back, and so freed, by finishing.
    if (row[0] == nullptr) {
      stopped = true;
      row[0] = rows.scratch;
    }
    jpeg_write_scanlines(&c.cinfo, row, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  if (stopped) std::strcpy(c.err.message, "the rows ended early");  // NOLINT: a fixed text
  return !stopped;
}

// libjpeg writes its quantisation tables ahead of the frame header; the output puts SOF0 first
// (SOI, APP0, SOF0, DQT, DHT, SOS), which every decoder accepts since the tables only need to
// precede the scan.
std::vector<std::uint8_t> frame_header_first(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out(data, data + size);
  std::size_t pos = 2, first_dqt = 0;
  while (pos + 4 <= size && data[pos] == 0xFF) {
    const std::uint8_t marker = data[pos + 1];
    const std::size_t len = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
    if (marker == 0xDA || pos + 2 + len > size) break;
    if (marker == 0xDB && first_dqt == 0) first_dqt = pos;
    if (marker == 0xC0 && first_dqt != 0) {
      const std::size_t sof_len = 2 + len;
      std::memcpy(out.data() + first_dqt, data + pos, sof_len);
      std::memcpy(out.data() + first_dqt + sof_len, data + first_dqt, pos - first_dqt);
      break;
    }
    pos += 2 + len;
  }
  return out;
}

}  // namespace

namespace {

using Bytes = std::vector<std::uint8_t>;

JpegMetadata exif_only(std::span<const std::uint8_t> exif) {
  JpegMetadata m;
  m.exif = exif;
  return m;
}

constexpr std::size_t kMaxSegmentData = 65'533;  // a segment's length field counts itself
constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kIccHeader{"ICC_PROFILE\0", 12};
constexpr std::string_view kPhotoshopHeader{"Photoshop 3.0\0", 14};
// 255 chunks of at most 65,519 bytes each.
constexpr std::size_t kMaxIccChunk = kMaxSegmentData - 14;
constexpr std::size_t kMaxIcc = kMaxIccChunk * 255;

void put_segment(Bytes& out, std::uint8_t marker, std::string_view header,
                 std::span<const std::uint8_t> data) {
  const std::size_t length = 2 + header.size() + data.size();
  out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length & 0xFF)});
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), data.begin(), data.end());
}

// The segments that follow the JFIF header.
void put_trailing_metadata(Bytes& out, const JpegMetadata& m) {
  if (!m.xmp.empty() && m.xmp.size() <= kMaxSegmentData - kXmpHeader.size()) {
    put_segment(out, 0xE1, kXmpHeader, m.xmp);
  }
  if (!m.icc.empty() && m.icc.size() <= kMaxIcc) {
    const std::size_t chunks = (m.icc.size() + kMaxIccChunk - 1) / kMaxIccChunk;
    for (std::size_t i = 0; i < chunks; ++i) {
      std::string header(kIccHeader);
      header += static_cast<char>(i + 1);
      header += static_cast<char>(chunks);
      put_segment(out, 0xE2, header,
                  m.icc.subspan(i * kMaxIccChunk)
                      .first(std::min(kMaxIccChunk, m.icc.size() - i * kMaxIccChunk)));
    }
  }
  if (!m.iptc.empty() && m.iptc.size() <= kMaxSegmentData - kPhotoshopHeader.size()) {
    put_segment(out, 0xED, kPhotoshopHeader, m.iptc);
  }
}

[[nodiscard]] std::expected<Bytes, std::string> encode(const RowSource& rows, std::uint8_t quality,
                                                       const JpegMetadata& metadata) {
  Compressor c;
  if (!compress(c, rows, quality)) {
    return std::unexpected(std::string("jpeg encode failed: ") + c.err.message);
  }
  auto encoded = frame_header_first(c.buffer, c.size);
  if (encoded.size() < 2 || encoded[0] != 0xFF || encoded[1] != 0xD8) return encoded;
  const bool with_exif = !metadata.exif.empty() && metadata.exif.size() <= kMaxExifBlock;
  // libjpeg writes the JFIF APP0 right after SOI.
  std::size_t after_jfif = 2;
  if (encoded.size() >= 6 && encoded[2] == 0xFF && encoded[3] == 0xE0) {
    after_jfif = std::min(encoded.size(), 4 + ((std::size_t{encoded[4]} << 8) | encoded[5]));
  }
  Bytes trailing;
  put_trailing_metadata(trailing, metadata);
  if (!with_exif && trailing.empty()) return encoded;
  Bytes out;
  out.reserve(encoded.size() + metadata.exif.size() + trailing.size() + 10);
  out.insert(out.end(), {0xFF, 0xD8});
  if (with_exif) put_segment(out, 0xE1, {"Exif\0\0", 6}, metadata.exif);
  out.insert(out.end(), encoded.begin() + 2,
             encoded.begin() + static_cast<std::ptrdiff_t>(after_jfif));
  out.insert(out.end(), trailing.begin(), trailing.end());
  out.insert(out.end(), encoded.begin() + static_cast<std::ptrdiff_t>(after_jfif), encoded.end());
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_with_exif(
    const RgbImage& image, std::uint8_t quality, std::span<const std::uint8_t> exif) {
  return encode({image.width, image.height, &image, nullptr, nullptr, nullptr}, quality,
                exif_only(exif));
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbImage& image,
                                                                  std::uint8_t quality,
                                                                  const JpegMetadata& metadata) {
  return encode({image.width, image.height, &image, nullptr, nullptr, nullptr}, quality, metadata);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_rows(
    std::uint32_t width, std::uint32_t height, RgbRowSource& rows, std::uint8_t quality,
    const JpegMetadata& metadata) {
  std::vector<std::uint8_t> blank(std::size_t{width} * 3, 0xFF);
  return encode({width, height, nullptr, nullptr, blank.data(), &rows}, quality, metadata);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_flattened_jpeg_with_exif(
    const RgbaImage& image, std::uint8_t quality, std::span<const std::uint8_t> exif) {
  return encode_flattened_jpeg(image, quality, exif_only(exif));
}

std::expected<std::vector<std::uint8_t>, std::string> encode_flattened_jpeg(
    const RgbaImage& image, std::uint8_t quality, const JpegMetadata& metadata) {
  std::vector<std::uint8_t> scratch(std::size_t{image.width} * 3);
  return encode({image.width, image.height, nullptr, &image, scratch.data(), nullptr}, quality,
                metadata);
}

}  // namespace lumeno::image
