// transform_file: the blocking job of "upload_transform_file" — pass-through facts, or decode, turn
// upright, shrink while decoding, flatten, encode within the byte ceiling (quality ladder, then
// fallback bounds) and write into the transform cache directory.
#include "sync/transform/transform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <semaphore>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/regular_file.hpp"
#include "sync/transform/decode.hpp"
#include "sync/transform/format.hpp"
#include "sync/transform/image.hpp"
#include "sync/transform/jpeg_encode.hpp"
#include "sync/transform/names.hpp"
#include "sync/transform/output_name.hpp"

namespace lumeno::sync {
namespace {

constexpr std::array<std::uint8_t, 4> kQualityLadder = {85, 75, 65, 55};
constexpr std::uint8_t kFallbackQuality = 55;
// Rows handed from the decoder to the resampler at a time: small enough to stay in cache.
constexpr std::uint32_t kRowBatch = 16;
// Below this a helper thread costs more than it saves.
constexpr std::uint64_t kThreadedPixels = 2'000'000;

using Bytes = std::vector<std::uint8_t>;

// Pulls every row of `src` into `resampler`. Large sources are decoded on a helper thread while
// this one resamples, so entropy decoding and filtering overlap; a few row batches in flight keep
// the memory small.
std::expected<void, std::string> stream_rows(DecodedSource& src, Lanczos3& resampler) {
  const std::size_t batch_bytes = std::size_t{src.width} * 4 * kRowBatch;
  if (std::uint64_t{src.width} * src.height < kThreadedPixels) {
    Bytes rows(batch_bytes);
    for (std::uint32_t y = 0; y < src.height; y += kRowBatch) {
      const std::uint32_t n = std::min(kRowBatch, src.height - y);
      if (auto r = src.read_rows(rows.data(), n); !r) return r;
      resampler.push_rows(rows.data(), n);
    }
    return {};
  }
  constexpr std::size_t kSlots = 4;
  std::array<Bytes, kSlots> slots;
  for (auto& slot : slots) slot.resize(batch_bytes);
  std::counting_semaphore<kSlots> free_slots(kSlots);
  std::counting_semaphore<kSlots> filled(0);
  std::expected<void, std::string> decoded;
  const std::uint32_t batches = (src.height + kRowBatch - 1) / kRowBatch;
  std::uint32_t produced = 0;  // batches the decoder finished; read after `filled`
  std::jthread decoder([&] {
    for (std::uint32_t b = 0; b < batches; ++b) {
      free_slots.acquire();
      const std::uint32_t y = b * kRowBatch;
      decoded = src.read_rows(slots[b % kSlots].data(), std::min(kRowBatch, src.height - y));
      if (decoded) produced = b + 1;
      filled.release();
      if (!decoded) return;
    }
  });
  for (std::uint32_t b = 0; b < batches; ++b) {
    filled.acquire();
    if (produced <= b) break;  // the decoder failed on this batch and stopped
    const std::uint32_t y = b * kRowBatch;
    resampler.push_rows(slots[b % kSlots].data(), std::min(kRowBatch, src.height - y));
    free_slots.release();
  }
  decoder.join();
  return decoded;
}

// Orientation, RGBA and the bound. When the image must shrink, rows go from the decoder straight
// into the resampler and the small result is turned upright afterwards: resampling commutes with
// the eight orientations, so this equals turning first and resampling the upright picture, without
// ever holding the full-size one.
std::expected<RgbaImage, std::string> working_image(DecodedSource& src, std::uint32_t edge) {
  const std::uint16_t orientation = src.orientation;
  const bool swap = orientation >= 5 && orientation <= 8;
  const std::uint32_t upright_w = swap ? src.height : src.width;
  const std::uint32_t upright_h = swap ? src.width : src.height;
  if (std::max(upright_w, upright_h) <= edge) {
    auto image = src.read_all();
    if (!image) return std::unexpected(image.error());
    return apply_orientation(std::move(*image), orientation);
  }
  const auto [w, h] = fit_within(upright_w, upright_h, edge);
  Lanczos3 resampler(src.width, src.height, swap ? h : w, swap ? w : h);
  if (auto streamed = stream_rows(src, resampler); !streamed) {
    return std::unexpected(streamed.error());
  }
  return apply_orientation(resampler.finish(), orientation);
}

std::expected<void, std::string> write_file(const std::filesystem::path& file, const Bytes& data) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::size_t done = 0;
  while (done < data.size()) {
    const auto n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

bridge::Json result(std::string path, std::uint64_t size, std::string_view mime,
                    std::string filename, std::uint32_t width, std::uint32_t height,
                    std::optional<std::uint32_t> max_edge) {
  bridge::Json r = bridge::Json::object();
  r["path"] = std::move(path);
  r["sizeBytes"] = size;
  r["mimeType"] = mime;
  r["filename"] = std::move(filename);
  r["width"] = width;
  r["height"] = height;
  r["transformed"] = max_edge.has_value();
  r["maxEdge"] = max_edge ? bridge::Json(*max_edge) : bridge::Json(nullptr);
  return r;
}

std::expected<bridge::Json, std::string> pass_through(const TransformArgs& args,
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
  const auto [w, h] = read_header_size(args.path, format);
  auto name = final_component(args.path);
  if (name.empty()) name = "photo";
  return result(args.path, static_cast<std::uint64_t>(st.st_size), mime_type(format),
                std::move(name), w, h, std::nullopt);
}

}  // namespace

std::expected<bridge::Json, std::string> transform_file(const TransformArgs& args,
                                                        const std::filesystem::path& cache_dir) {
  const auto format = source_format(args.path);
  if (!format) return std::unexpected(format.error());
  auto stem = file_stem(args.path);
  if (stem.empty()) stem = "photo";
  if (!args.max_edge) return pass_through(args, *format);

  const std::uint32_t edge = *args.max_edge;
  auto source = decode_for_transform(args.path, *format);
  if (!source) return std::unexpected(source.error());
  auto working = working_image(*source, edge);
  if (!working) return std::unexpected(working.error());
  const std::span<const std::uint8_t> exif =
      source->exif ? std::span<const std::uint8_t>(*source->exif) : std::span<const std::uint8_t>();
  // The source is done with: its decoder state and any buffered pixels go before encoding.
  source->decoder.reset();
  source->file.reset();

  // Flattening happens row by row inside the encoder: no flattened copy of the working image.
  auto jpeg = encode_flattened_jpeg_with_exif(*working, args.quality, exif);
  if (!jpeg) return std::unexpected(jpeg.error());
  std::uint32_t bound = edge, w = working->width, h = working->height;
  const auto fits = [&] { return !args.byte_ceiling || jpeg->size() <= *args.byte_ceiling; };

  if (!fits()) {
    bool met = false;
    for (const std::uint8_t level : kQualityLadder) {
      if (level >= args.quality) continue;
      jpeg = encode_flattened_jpeg_with_exif(*working, level, exif);
      if (!jpeg) return std::unexpected(jpeg.error());
      if ((met = fits())) break;
    }
    for (std::size_t i = 0; !met && i < args.fallback_edges.size(); ++i) {
      const std::uint32_t f = args.fallback_edges[i];
      if (f >= bound) continue;
      const auto [nw, nh] = f < w || f < h ? fit_within(w, h, f) : std::pair{w, h};
      // Always from the working image, never from the previous attempt.
      jpeg = nw == working->width && nh == working->height
                 ? encode_flattened_jpeg_with_exif(*working, kFallbackQuality, exif)
                 : encode_flattened_jpeg_with_exif(resize_lanczos3(*working, nw, nh),
                                                   kFallbackQuality, exif);
      if (!jpeg) return std::unexpected(jpeg.error());
      bound = f, w = nw, h = nh;
      met = fits();
    }
  }

  std::error_code ec;
  std::filesystem::create_directories(cache_dir, ec);
  if (ec)
    return std::unexpected(fmt::format("cannot create {}: {}", cache_dir.string(), ec.message()));
  const auto file = cache_dir / output_file_name(stem);
  if (auto written = write_file(file, *jpeg); !written) {
    return std::unexpected(fmt::format("cannot write {}: {}", file.string(), written.error()));
  }
  return result(file.string(), jpeg->size(), "image/jpeg", stem + ".jpg", w, h, bound);
}

}  // namespace lumeno::sync
