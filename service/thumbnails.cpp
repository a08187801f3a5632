// Rendering and caching thumbnails and previews.
#include "thumbnails.hpp"

#include <array>
#include <cstdio>
#include <semaphore>

#include "crypto.hpp"
#include "sync/transform/decode.hpp"
#include "sync/transform/format.hpp"
#include "sync/transform/image.hpp"
#include "sync/transform/jpeg_encode.hpp"

namespace svc::thumbs {
namespace {

namespace fs = std::filesystem;
using lumeno::sync::SourceFormat;

constexpr std::uint32_t kRowBatch = 16;

std::optional<SourceFormat> formatFromName(std::string_view name) {
  if (name == "jpeg") return SourceFormat::kJpeg;
  if (name == "png") return SourceFormat::kPng;
  if (name == "gif") return SourceFormat::kGif;
  if (name == "webp") return SourceFormat::kWebP;
  if (name == "tiff") return SourceFormat::kTiff;
  if (name == "heif") return SourceFormat::kHeif;
  return std::nullopt;
}

std::string_view formatName(SourceFormat format) {
  switch (format) {
    case SourceFormat::kJpeg:
      return "jpeg";
    case SourceFormat::kPng:
      return "png";
    case SourceFormat::kGif:
      return "gif";
    case SourceFormat::kWebP:
      return "webp";
    case SourceFormat::kTiff:
      return "tiff";
    case SourceFormat::kHeif:
      break;
  }
  return "heif";
}

// Upright, and no larger than `edge` on its longest side. Shrinking takes the rows straight from
// the decoder, so the full-size picture is never held.
std::expected<lumeno::sync::RgbaImage, std::string> render(const fs::path& source,
                                                           SourceFormat format,
                                                           std::uint32_t edge) {
  auto src = lumeno::sync::decode_for_transform(source.string(), format);
  if (!src) return std::unexpected(src.error());
  const auto orientation = src->orientation;
  const bool swap = orientation >= 5 && orientation <= 8;
  const std::uint32_t uprightW = swap ? src->height : src->width;
  const std::uint32_t uprightH = swap ? src->width : src->height;
  if (std::max(uprightW, uprightH) <= edge) {
    auto whole = src->read_all();
    if (!whole) return std::unexpected(whole.error());
    return lumeno::sync::apply_orientation(std::move(*whole), orientation);
  }
  const auto [w, h] = lumeno::sync::fit_within(uprightW, uprightH, edge);
  lumeno::sync::Lanczos3 resampler(src->width, src->height, swap ? h : w, swap ? w : h);
  std::vector<std::uint8_t> rows(std::size_t{src->width} * 4 * kRowBatch);
  for (std::uint32_t y = 0; y < src->height; y += kRowBatch) {
    const std::uint32_t n = std::min(kRowBatch, src->height - y);
    if (auto read = src->read_rows(rows.data(), n); !read) return std::unexpected(read.error());
    resampler.push_rows(rows.data(), n);
  }
  return lumeno::sync::apply_orientation(resampler.finish(), orientation);
}

std::expected<void, std::string> writeAtomically(const fs::path& target,
                                                 const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // A unique temporary name: two requests may render the same image at once.
  const auto temp = target.parent_path() /
                    (target.filename().string() + "." + crypto::randomId().substr(0, 8) + ".tmp");
  {
    std::FILE* out = std::fopen(temp.c_str(), "wbx");
    if (out == nullptr) return std::unexpected(std::string("cannot create ") + temp.string());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
      fs::remove(temp, ec);
      return std::unexpected(std::string("cannot write ") + temp.string());
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected(ec.message());
  }
  return {};
}

std::counting_semaphore<2>& renderSlots() {
  static std::counting_semaphore<2> slots(2);
  return slots;
}

}  // namespace

std::string_view variantName(Variant variant) {
  return variant == Variant::Thumbnail ? "thumbnail" : "preview";
}

std::uint32_t variantEdge(Variant variant) {
  return variant == Variant::Thumbnail ? 480 : 2048;
}

std::optional<std::string> detectImageFormat(const fs::path& file, std::string_view mimeType) {
  std::array<std::uint8_t, lumeno::sync::kSignatureBytes> head{};
  std::size_t got = 0;
  {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return std::nullopt;
    got = std::fread(head.data(), 1, head.size(), in);
    std::fclose(in);
  }
  if (auto format = lumeno::sync::sniff_signature({head.data(), got})) {
    return std::string(formatName(*format));
  }
  // HEIF has no fixed signature of its own: an ISO media "ftyp" box, trusted when declared.
  const bool ftyp =
      got >= 8 && head[4] == 'f' && head[5] == 't' && head[6] == 'y' && head[7] == 'p';
  if (ftyp && (mimeType == "image/heic" || mimeType == "image/heif")) return "heif";
  return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> headerSize(const fs::path& file,
                                                                  std::string_view format) {
  const auto source = formatFromName(format);
  if (!source) return std::nullopt;
  if (*source == SourceFormat::kHeif) {
    // libheif reports the size with the container's rotation and mirroring applied, and those
    // are the only orientation a HEIF has; the container is parsed, no picture decoded.
    const auto [w, h] = lumeno::sync::read_header_size(file.string(), *source);
    if (w == 0 || h == 0) return std::nullopt;
    return std::pair{w, h};
  }
  // Opening the decoder reads the header and the orientation; no pixels are decoded.
  auto src = lumeno::sync::decode_for_transform(file.string(), *source);
  if (!src) return std::nullopt;
  const bool swap = src->orientation >= 5 && src->orientation <= 8;
  return swap ? std::pair{src->height, src->width} : std::pair{src->width, src->height};
}

std::expected<fs::path, std::string> cachedVariant(const fs::path& source, std::string_view format,
                                                   Variant variant, const fs::path& cached) {
  std::error_code ec;
  if (fs::exists(cached, ec)) return cached;
  const auto sourceFormat = formatFromName(format);
  if (!sourceFormat) return std::unexpected(std::string("not an image the service can read"));
  renderSlots().acquire();
  struct Release {
    ~Release() { renderSlots().release(); }
  } release;
  // Another request may have made it while this one waited.
  if (fs::exists(cached, ec)) return cached;
  auto image = render(source, *sourceFormat, variantEdge(variant));
  if (!image) return std::unexpected(image.error());
  const std::uint8_t quality = variant == Variant::Thumbnail ? 80 : 85;
  auto jpeg = lumeno::sync::encode_flattened_jpeg_with_exif(*image, quality, {});
  if (!jpeg) return std::unexpected(jpeg.error());
  if (auto written = writeAtomically(cached, *jpeg); !written) {
    return std::unexpected(written.error());
  }
  return cached;
}

}  // namespace svc::thumbs
