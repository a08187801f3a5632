// transform_file: the blocking job of "upload_transform_file" — pass-through facts of a whole
// image, or decode, turn upright, shrink while decoding, convert to sRGB, flatten, encode within
// the byte ceiling (quality ladder, then fallback bounds) and write into the transform cache
// directory. A picture the bound keeps at its size is encoded as it is decoded.
#include "sync/transform/transform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "common/file_names.hpp"
#include "common/regular_file.hpp"
#include "common/unique_fd.hpp"
#include "image/colour.hpp"
#include "image/decode.hpp"
#include "image/format.hpp"
#include "image/image.hpp"
#include "image/jpeg_encode.hpp"
#include "image/upright.hpp"
#include "sync/transform/output_name.hpp"
#include "sync/transform/whole_image.hpp"

namespace lumeno::sync {
namespace {

constexpr std::array<std::uint8_t, 4> kQualityLadder = {85, 75, 65, 55};
constexpr std::uint8_t kFallbackQuality = 55;

using Bytes = std::vector<std::uint8_t>;
using image::SourceFormat;

std::expected<void, std::string> write_file(const std::filesystem::path& file, const Bytes& data) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::size_t done = 0;
  while (done < data.size()) {
    const auto n = ::write(fd.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
  // close() itself may report a late write error.
  if (::close(fd.release()) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

[[nodiscard]] std::expected<TransformResult, std::string> pass_through(const TransformArgs& args,
                                                                       SourceFormat format) {
  struct stat st {};
  if (has_nul(args.path)) {
    return std::unexpected(fmt::format("cannot stat {}: {}", args.path, kNulInPath));
  }
  if (::stat(args.path.c_str(), &st) != 0) {
    return std::unexpected(fmt::format("cannot stat {}: {}", args.path, std::strerror(errno)));
  }
  // A folder, FIFO or device has no bytes to upload, and reading its header could block forever.
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(
        fmt::format("cannot open {}: {}", args.path,
                    S_ISDIR(st.st_mode) ? std::string_view(std::strerror(EISDIR)) : kNotRegular));
  }
  // Sent as it is, a cut or foreign file would become a photo that never shows.
  if (auto whole = check_whole_image(args.path, format); !whole) {
    return std::unexpected(std::move(whole.error().message));
  }
  const auto [w, h] = image::read_header_size(args.path, format);
  auto name = final_component(args.path);
  if (name.empty()) name = "photo";
  return TransformResult{args.path,
                         static_cast<std::uint64_t>(st.st_size),
                         std::string(image::mime_type(format)),
                         std::move(name),
                         w,
                         h,
                         std::nullopt,
                         false};
}

// The parts of the source a copy carries. Its colours are sRGB (upright_within and
// encode_upright_jpeg convert them), and it says so.
image::JpegMetadata copy_metadata(const image::DecodedSource& source) {
  image::JpegMetadata metadata;
  metadata.icc = image::srgb_profile();
  if (source.exif) metadata.exif = *source.exif;
  if (source.xmp) metadata.xmp = *source.xmp;
  if (source.iptc) metadata.iptc = *source.iptc;
  return metadata;
}

[[nodiscard]] std::expected<TransformResult, std::string> write_copy(
    const std::filesystem::path& cache_dir, const std::string& stem, const Bytes& jpeg,
    std::uint32_t w, std::uint32_t h, std::optional<std::uint32_t> reported) {
  std::error_code ec;
  std::filesystem::create_directories(cache_dir, ec);
  if (ec)
    return std::unexpected(fmt::format("cannot create {}: {}", cache_dir.string(), ec.message()));
  const auto file = cache_dir / output_file_name(stem);
  if (auto written = write_file(file, jpeg); !written) {
    // A short copy would only take the room the next try needs, and nothing refers to it.
    ::unlink(file.c_str());
    return std::unexpected(fmt::format("cannot write {}: {}", file.string(), written.error()));
  }
  return TransformResult{file.string(), jpeg.size(), "image/jpeg", stem + ".jpg", w, h,
                         reported,      true};
}

}  // namespace

std::expected<TransformResult, std::string> transform_file(const TransformArgs& args,
                                                           const std::filesystem::path& cache_dir) {
  const auto format = image::source_format(args.path);
  if (!format) return std::unexpected(format.error());
  auto stem = file_stem(args.path);
  if (stem.empty()) stem = "photo";
  // A RAW file, and in a RAW build a TIFF one, is offered for upload as a JPEG copy only: without
  // a bound it is converted at full size.
  const bool always_converted =
      *format == SourceFormat::kRaw || (image::kRawBuild && *format == SourceFormat::kTiff);
  if (!args.max_edge && !always_converted) return pass_through(args, *format);

  const std::uint32_t edge = args.max_edge.value_or(std::numeric_limits<std::uint32_t>::max());
  auto source = image::decode_beyond_cap_within(args.path, *format, edge);
  if (!source) return std::unexpected(source.error());
  if (image::keeps_size(*source, edge)) {
    // Encoded as it is decoded; the full picture is held only when the ceiling wants the ladder.
    auto jpeg = image::encode_upright_jpeg(*source, args.quality, copy_metadata(*source));
    if (!jpeg) return std::unexpected(jpeg.error());
    if (!args.byte_ceiling || jpeg->size() <= *args.byte_ceiling) {
      const bool swap = image::swaps_sides(source->orientation);
      return write_copy(cache_dir, stem, *jpeg, swap ? source->height : source->width,
                        swap ? source->width : source->height, args.max_edge);
    }
    source = image::decode_beyond_cap_within(args.path, *format, edge);
    if (!source) return std::unexpected(source.error());
  }
  // Orientation, RGBA and the bound.
  auto working = image::upright_within(*source, edge);
  if (!working) return std::unexpected(working.error());
  const image::JpegMetadata metadata = copy_metadata(*source);
  const auto encode = [&](const image::RgbaImage& image, std::uint8_t quality) {
    return image::encode_flattened_jpeg(image, quality, metadata);
  };
  // The source is done with: its decoder state and any buffered pixels go before encoding.
  source->decoder.reset();
  source->file.reset();

  // Flattening happens row by row inside the encoder: no flattened copy of the working image.
  auto jpeg = encode(*working, args.quality);
  if (!jpeg) return std::unexpected(jpeg.error());
  std::uint32_t bound = edge, w = working->width, h = working->height;
  std::optional<std::uint32_t> reported = args.max_edge;
  const auto fits = [&] { return !args.byte_ceiling || jpeg->size() <= *args.byte_ceiling; };

  if (!fits()) {
    bool met = false;
    for (const std::uint8_t level : kQualityLadder) {
      if (level >= args.quality) continue;
      jpeg = encode(*working, level);
      if (!jpeg) return std::unexpected(jpeg.error());
      if ((met = fits())) break;
    }
    for (std::size_t i = 0; !met && i < args.fallback_edges.size(); ++i) {
      const std::uint32_t f = args.fallback_edges[i];
      if (f >= bound) continue;
      const auto [nw, nh] = f < w || f < h ? image::fit_within(w, h, f) : std::pair{w, h};
      // Always from the working image, never from the previous attempt.
      jpeg = nw == working->width && nh == working->height
                 ? encode(*working, kFallbackQuality)
                 : encode(image::resize_lanczos3(*working, nw, nh), kFallbackQuality);
      if (!jpeg) return std::unexpected(jpeg.error());
      bound = f, w = nw, h = nh;
      reported = f;
      met = fits();
    }
  }

  return write_copy(cache_dir, stem, *jpeg, w, h, reported);
}

}  // namespace lumeno::sync
