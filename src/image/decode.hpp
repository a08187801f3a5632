// Decoding a source image under the fixed limits: the format's decoder is opened and its
// header, EXIF block and orientation read up front; pixels then come row by row as 8-bit RGBA, so
// the caller can resample while decoding. For a small picture of a large one the rows may come
// reduced already (decode_within): JPEG's DCT scaling, a HEIF's stored thumbnail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_fd.hpp"
#include "image/format.hpp"
#include "image/image.hpp"
#include "image/metadata.hpp"

namespace lumeno::image {

inline constexpr std::uint64_t kPixelCap = 64'000'000;
inline constexpr std::uint32_t kMaxSide = 20'000;
inline constexpr std::uint64_t kMemoryBudget = 805'306'368;  // 768 MiB

// The size of the rows a decoder hands out, and how much of them the picture covers, in row
// pixels: at a reduced scale the last column or row may stand for part of a pixel only.
struct RowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double covered_width = 0;
  double covered_height = 0;
};

// A format decoder after its header: hands out the pixels as 8-bit RGBA rows, top to bottom.
class RowDecoder {
 public:
  virtual ~RowDecoder() = default;
  // Before the first row only. A decoder that can decode at a reduced scale switches to the
  // smallest whose longest side is still at least `edge`, and returns the size of the rows it
  // will then hand out; the others keep to `stored`, the size of the picture as stored.
  [[nodiscard]] virtual std::expected<RowSize, std::string> shrink_on_load(RowSize stored,
                                                                           std::uint32_t edge) {
    (void)edge;
    return stored;
  }
  // The next `rows` rows into `out` (width * 4 bytes each, contiguous); the error is the
  // decoder's own text.
  [[nodiscard]] virtual std::expected<void, std::string> read_rows(std::uint8_t* out,
                                                                   std::uint32_t rows) = 0;
};

// What a format's decoder reports once its header is read.
struct OpenedDecoder {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::vector<std::uint8_t>> exif;  // as the file holds it, not yet normalised
  std::optional<std::uint16_t> orientation;       // when the format carries its own (TIFF)
  std::vector<std::uint8_t> icc;                  // the embedded colour profile, empty if none
  std::optional<MetadataBlock> xmp;               // the XMP packet, not yet normalised
  std::optional<MetadataBlock> iptc;              // the IPTC record as one Photoshop resource
  std::unique_ptr<RowDecoder> rows;               // null when only the header was asked for
};

// Limits a decoder is opened with; default limits (header reads) pass nullptr.
struct DecoderLimits {
  std::uint32_t max_width = kMaxSide;
  std::uint32_t max_height = kMaxSide;
  std::uint64_t max_bytes = kMemoryBudget;
};
// The decoder's limit check, before it allocates for the pixels: the error text, if any.
[[nodiscard]] std::optional<std::string> exceeds_limits(const DecoderLimits* limits,
                                                        std::uint64_t width, std::uint64_t height,
                                                        std::uint64_t bytes_per_pixel);

// One opener per general-decoder format. `file` is at offset 0; `want_pixels` false stops after
// the header. Errors are the library's text.
using Opener = std::expected<OpenedDecoder, std::string>(std::FILE* file,
                                                         const DecoderLimits* limits,
                                                         bool want_pixels);
Opener open_jpeg;
Opener open_png;
Opener open_gif;
Opener open_webp;
Opener open_tiff;

// A source ready for its pixels.
struct DecodedSource {
  std::string path;         // for messages, as the caller gave it
  FilePtr file;             // the streaming decoders read from it; outlives `decoder`
  std::uint32_t width = 0;  // of the rows `decoder` hands out
  std::uint32_t height = 0;
  // Of the picture as stored: larger than width x height when the rows come reduced, and then
  // the size a bound is fitted to, so a reduced decode ends at the same size as a full one.
  std::uint32_t stored_width = 0;
  std::uint32_t stored_height = 0;
  // How much of the rows the picture covers (RowSize): width x height unless reduced.
  double covered_width = 0;
  double covered_height = 0;
  std::optional<std::vector<std::uint8_t>> exif;  // normalised
  std::uint16_t orientation = 1;
  // The embedded ICC profile the rows' colours are in; empty for sRGB (a photo without one).
  std::vector<std::uint8_t> icc;
  std::optional<MetadataBlock> xmp;   // normalised
  std::optional<MetadataBlock> iptc;  // the IPTC resource alone (metadata.hpp)
  std::unique_ptr<RowDecoder> decoder;

  // The next rows; failure reads "cannot decode {path}: {error}".
  [[nodiscard]] std::expected<void, std::string> read_rows(std::uint8_t* out, std::uint32_t rows);
  // All remaining rows as one image.
  [[nodiscard]] std::expected<RgbaImage, std::string> read_all();
};

[[nodiscard]] std::expected<DecodedSource, std::string> decode_for_transform(
    const std::string& path, SourceFormat format);

// The same source for a picture no larger than `edge` on its longest side, decoded at the
// smallest reduced size that is still at least `edge` there: JPEG at M/8 of its size by DCT
// scaling, HEIF from its stored thumbnail when one is that large and has the picture's shape;
// every other case at full size. upright_within then only ever shrinks. The pixel cap applies to
// the rows as decoded.
[[nodiscard]] std::expected<DecodedSource, std::string> decode_within(const std::string& path,
                                                                      SourceFormat format,
                                                                      std::uint32_t edge);

// The transform's decode: decode_for_transform for a picture within the pixel cap, decode_within
// for a larger one, so that the cap holds for the decoded rows rather than the stored picture.
// Its message when even the reduced rows exceed the cap names the stored size.
[[nodiscard]] std::expected<DecodedSource, std::string> decode_beyond_cap_within(
    const std::string& path, SourceFormat format, std::uint32_t edge);

// Width and height from the header, 0 x 0 when they cannot be read; never fails.
std::pair<std::uint32_t, std::uint32_t> read_header_size(const std::string& path,
                                                         SourceFormat format);

// HEIF: the whole file in memory, the decoder's own limits. `edge` other than 0 takes a stored
// thumbnail instead of the primary picture when it suits a picture within that bound.
[[nodiscard]] std::expected<DecodedSource, std::string> decode_heif(const std::string& path,
                                                                    std::vector<std::uint8_t> bytes,
                                                                    std::uint32_t edge);
std::pair<std::uint32_t, std::uint32_t> heif_header_size(const std::vector<std::uint8_t>& bytes);

// RAW (a RAW build only): the whole file in memory. The embedded JPEG preview when its longest side
// reaches `edge` (0, or an edge beyond the sensor's size: its full size), else LibRaw's demosaic
// into sRGB, at half size when that still covers `edge`. The demosaic comes upright; the preview
// carries the orientation.
[[nodiscard]] std::expected<DecodedSource, std::string> decode_raw(const std::string& path,
                                                                   std::vector<std::uint8_t> bytes,
                                                                   std::uint32_t edge);

std::string too_large_message(const std::string& path, std::uint64_t width, std::uint64_t height);

}  // namespace lumeno::image
