// Test fixtures written by the codec libraries themselves (libjpeg, libpng, giflib, libwebp,
// libtiff, libheif), EXIF blocks built byte by byte, and small helpers to read JPEG output back.
// Used only by the *_test.cpp files beside it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/image.hpp"

namespace lumeno::image::testing {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;
using PixelFn = std::function<Rgba(std::uint32_t x, std::uint32_t y)>;

RgbaImage make_image(std::uint32_t w, std::uint32_t h, const PixelFn& pixel);
// Noise-free but detailed content: gradients with a few hard edges.
Rgba photo_like(std::uint32_t x, std::uint32_t y);

// A TIFF-header EXIF block whose first directory holds an orientation entry and, when `total` is
// larger than the minimum, a filler entry (an UNDEFINED maker note) that pads the block to it.
Bytes exif_block(std::uint16_t orientation, bool big_endian = false, std::size_t total = 0);

// A wide-gamut RGB profile made with LittleCMS: the Adobe RGB (1998) primaries, D65 white and a
// gamma of 563/256, as that space defines them.
Bytes wide_gamut_profile();

// An ASCII field of the Exif directory, such as {0x9003, "2024:06:01 14:03:22"}.
struct ExifText {
  std::uint16_t tag;
  std::string text;  // written with its NUL
};
// A TIFF-header EXIF block whose first directory holds the Exif pointer (to `exif_pointer` when
// not 0, else to the Exif directory that follows) and whose Exif directory holds `fields`.
Bytes exif_text_block(const std::vector<ExifText>& fields, bool big_endian = false,
                      std::uint32_t exif_pointer = 0);

void write_file(const std::filesystem::path& p, const Bytes& data);
Bytes read_file(const std::filesystem::path& p);

enum class JpegColour { kRgb, kCmyk, kYcck };
struct JpegOptions {
  int quality = 95;
  bool subsample = false;     // 4:2:0 when true
  std::optional<Bytes> exif;  // written as APP1 "Exif\0\0" + block
  // kCmyk and kYcck store each pixel's four bytes as its C, M, Y, K samples, unchanged.
  JpegColour colour = JpegColour::kRgb;
  bool adobe_marker = true;    // kCmyk only: false leaves the Adobe APP14 segment out
  std::optional<Bytes> icc{};  // written as APP2 "ICC_PROFILE" chunks
  // Further segments after the EXIF one, each its marker and its whole payload.
  std::vector<std::pair<std::uint8_t, Bytes>> segments{};
};
void write_jpeg(const std::filesystem::path& p, const RgbaImage& image, const JpegOptions& o = {});
Bytes encode_jpeg(const RgbaImage& image, const JpegOptions& o = {});

struct PngOptions {
  int depth = 8;  // 8 or 16 (samples v * 257 unless `samples16`); a palette's also 1, 2 or 4
  bool interlaced = false;  // Adam7
  std::optional<Bytes> exif{};
  const std::vector<std::uint16_t>* samples16 = nullptr;
  std::optional<Bytes> icc{};  // iCCP
  std::optional<Bytes> xmp{};  // an uncompressed "XML:com.adobe.xmp" iTXt
};
// color_type: a PNG_COLOR_TYPE_*. A palette holds the image's distinct RGBA values in order of
// first appearance, with a tRNS entry for each when any of them is not opaque.
void write_png(const std::filesystem::path& p, const RgbaImage& image, int color_type,
               const PngOptions& o = {});
// A baseline RGB JPEG of any size, its rows made as they are written (left half red, right half
// blue, a white top quarter), so a 100 MP one never lies in memory.
void write_large_jpeg(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h);
// A grey 8-bit PNG of one value, written fast (any size up to the format's limits).
void write_flat_grey_png(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h);
struct GifOptions {
  bool interlaced = false;               // every frame's lines in the four interlace passes
  std::vector<RgbaImage> more_frames{};  // whole-screen frames after the first
};
// Palette GIF with one global colour map: pixels with alpha 0 use the transparent index, other
// alpha is dropped.
void write_gif(const std::filesystem::path& p, const RgbaImage& image, const GifOptions& o = {});
struct WebPOptions {
  bool lossy = false;
  std::optional<Bytes> exif{};  // stills only: a VP8X container written by hand
  std::optional<Bytes> icc{};   // likewise, as its ICCP chunk
  std::optional<Bytes> xmp{};   // likewise, as its "XMP " chunk
  // Whole-canvas frames after the first make an animation, written by WebPAnimEncoder, which
  // crops every frame to what changed: the first to its non-transparent part.
  std::vector<RgbaImage> more_frames{};
};
void write_webp(const std::filesystem::path& p, const RgbaImage& image, const WebPOptions& o = {});
enum class TiffAlpha { kNone, kUnassociated, kAssociated };
struct TiffOptions {
  std::uint16_t orientation = 1;
  // RGBA instead of RGB; associated alpha stores the colour premultiplied, rounded.
  TiffAlpha alpha = TiffAlpha::kNone;
  // Tiles of this size (multiples of 16) instead of strips of 8 rows when not 0.
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
  std::optional<Bytes> icc{};   // the ICC profile tag
  std::optional<Bytes> xmp{};   // XMLPacket
  std::optional<Bytes> iptc{};  // the bare IPTC record (RichTIFFIPTC)
};
// Deflate-compressed, RGB unless `alpha` says otherwise.
void write_tiff(const std::filesystem::path& p, const RgbaImage& image, const TiffOptions& o = {});
// A small DNG written with libtiff: the picture's colours as a 16-bit RGGB mosaic of linear light
// (each sample the sRGB value taken to linear), with the colour matrix of linear sRGB, so that a
// demosaic gives the picture back about as it was; taken by "Lumeno" "Test Camera" at
// 2024:05:06 07:08:09. `orientation` is the TIFF Orientation tag.
// With `preview`, the first directory holds it as a JPEG-compressed RGB preview, as cameras write
// theirs, and the mosaic moves into a sub-directory; `tables_apart` keeps the preview's JPEG
// tables in the directory (JPEGTables) rather than in its stream.
void write_dng(const std::filesystem::path& p, const RgbaImage& image,
               std::uint16_t orientation = 1, const RgbaImage* preview = nullptr,
               bool tables_apart = false);
// False when libheif has no HEVC encoder here.
bool heic_encoder_available();
// `thumbnail`, when given, is scaled by libheif to fit a square of `thumbnail_box` and stored as
// the picture's thumbnail, whatever its shape.
void write_heic(const std::filesystem::path& p, const RgbaImage& image,
                const std::optional<Bytes>& exif = std::nullopt,
                const RgbaImage* thumbnail = nullptr, int thumbnail_box = 0,
                const Bytes* icc = nullptr, const Bytes* xmp = nullptr);

// JPEG inspection: the marker sequence up to SOS, the APP1 payload, the first DQT table.
std::vector<std::uint8_t> jpeg_markers(const Bytes& jpeg);
std::optional<Bytes> jpeg_app1(const Bytes& jpeg);
// Every segment with `marker` before SOS, payloads in order.
std::vector<Bytes> jpeg_segments(const Bytes& jpeg, std::uint8_t marker);
// The colour profile of a JPEG's APP2 chunks, as libjpeg puts it together; empty when none.
Bytes jpeg_icc(const Bytes& jpeg);
std::optional<std::array<std::uint16_t, 64>> jpeg_luma_table(const Bytes& jpeg);
// Decoded JPEG pixels, read with libjpeg.
RgbaImage decode_jpeg(const Bytes& jpeg);

// A fresh empty directory under the test temp directory.
std::filesystem::path temp_dir(const std::string& name);

}  // namespace lumeno::image::testing
