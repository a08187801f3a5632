// Rendering and caching thumbnails and previews.
#include "thumbnails.hpp"

#include <algorithm>
#include <cstdio>
#include <semaphore>
#include <thread>

#include "common/unique_fd.hpp"
#include "crypto.hpp"
#include "image/decode.hpp"
#include "image/format.hpp"
#include "image/image.hpp"
#include "image/jpeg_encode.hpp"
#include "image/upright.hpp"

namespace svc::thumbs {
namespace {

namespace fs = std::filesystem;
namespace image = lumeno::image;

// Upright, and no larger than `edge` on its longest side. The source is decoded at the smallest
// reduced size still at least `edge` (JPEG's DCT scaling, a HEIF's stored thumbnail), so the
// resampler only ever shrinks and a 24 MP photo's 480 px thumbnail decodes at 1/8 of its size.
std::expected<image::RgbaImage, std::string> render(const fs::path& source,
                                                    image::SourceFormat format,
                                                    std::uint32_t edge) {
  auto src = image::decode_within(source.string(), format, edge);
  if (!src) return std::unexpected(src.error());
  return image::upright_within(*src, edge);
}

[[nodiscard]] std::expected<void, std::string> writeAtomically(
    const fs::path& target, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // A unique temporary name: two requests may render the same image at once.
  const auto temp = target.parent_path() /
                    (target.filename().string() + "." + crypto::randomId().substr(0, 8) + ".tmp");
  {
    lumeno::FilePtr out(std::fopen(temp.c_str(), "wbx"));
    if (!out) return std::unexpected(std::string("cannot create ") + temp.string());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    const bool closed = std::fclose(out.release()) == 0;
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

// A thumbnail decoded at a reduced size holds a few megabytes (tens only for a progressive JPEG,
// whose coefficients libjpeg keeps whole at any scale), so one per core is made at once; a
// preview holds several times more, so two.
std::counting_semaphore<>& renderSlots(Variant variant) {
  static std::counting_semaphore<> thumbnails(
      std::max<std::ptrdiff_t>(2, std::thread::hardware_concurrency()));
  static std::counting_semaphore<> previews(2);
  return variant == Variant::Thumbnail ? thumbnails : previews;
}

}  // namespace

std::string_view variantName(Variant variant) {
  return variant == Variant::Thumbnail ? "thumbnail" : "preview";
}

std::uint32_t variantEdge(Variant variant) {
  return variant == Variant::Thumbnail ? 480 : 2048;
}

std::optional<std::string> detectImageFormat(const fs::path& file, std::string_view mimeType) {
  const auto format = image::detect_file_format(file.string(), mimeType);
  if (!format) return std::nullopt;
  return std::string(image::format_name(*format));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> headerSize(const fs::path& file,
                                                                  std::string_view format) {
  const auto source = image::format_from_name(format);
  if (!source) return std::nullopt;
  if (*source == image::SourceFormat::kHeif) {
    // libheif reports the size with the container's rotation and mirroring applied, and those
    // are the only orientation a HEIF has; the container is parsed, no picture decoded.
    const auto [w, h] = image::read_header_size(file.string(), *source);
    if (w == 0 || h == 0) return std::nullopt;
    return std::pair{w, h};
  }
  // Opening the decoder reads the header and the orientation; no pixels are decoded.
  auto src = image::decode_for_transform(file.string(), *source);
  if (!src) return std::nullopt;
  return image::swaps_sides(src->orientation) ? std::pair{src->height, src->width}
                                              : std::pair{src->width, src->height};
}

std::expected<fs::path, std::string> cachedVariant(const fs::path& source, std::string_view format,
                                                   Variant variant, const fs::path& cached) {
  std::error_code ec;
  if (fs::exists(cached, ec)) return cached;
  const auto sourceFormat = image::format_from_name(format);
  if (!sourceFormat) return std::unexpected(std::string("not an image the service can read"));
  auto& slots = renderSlots(variant);
  slots.acquire();
  struct Release {
    std::counting_semaphore<>& slots;
    ~Release() { slots.release(); }
  } release{slots};
  // Another request may have made it while this one waited.
  if (fs::exists(cached, ec)) return cached;
  auto rendered = render(source, *sourceFormat, variantEdge(variant));
  if (!rendered) return std::unexpected(rendered.error());
  const std::uint8_t quality = variant == Variant::Thumbnail ? 80 : 85;
  auto jpeg = image::encode_flattened_jpeg_with_exif(*rendered, quality, {});
  if (!jpeg) return std::unexpected(jpeg.error());
  if (auto written = writeAtomically(cached, *jpeg); !written) {
    return std::unexpected(written.error());
  }
  return cached;
}

}  // namespace svc::thumbs
