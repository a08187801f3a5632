// decode_for_transform, decode_within and read_header_size: file access, signature detection, the
// limits and the pixel cap around the format decoders, and the messages of every failure.
#include "image/decode.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/regular_file.hpp"
#include "image/exif.hpp"

namespace lumeno::image {
namespace {

// Copies the text into a std::string at once, because strerror may reuse its buffer on the next
// call.
std::string os_error(int code) {
  return std::strerror(code);
}

Opener* opener_for(SourceFormat format) {
  switch (format) {
    case SourceFormat::kJpeg:
      return &open_jpeg;
    case SourceFormat::kPng:
      return &open_png;
    case SourceFormat::kGif:
      return &open_gif;
    case SourceFormat::kWebP:
      return &open_webp;
    case SourceFormat::kTiff:
      return &open_tiff;
    // These two have no opener working on a stream: decode_heif and decode_raw take the whole file
    // in memory instead.
    case SourceFormat::kHeif:
    case SourceFormat::kRaw:
      break;
  }
  return nullptr;
}

// The file as a stdio stream, refused before any read unless it is a regular file.
[[nodiscard]] std::expected<FilePtr, std::string> open_stream(const std::string& path) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  // The descriptor still belongs to `file` while fdopen runs, so a failed fdopen leaves an owner
  // to close it. It is released only after the stream exists; otherwise both would close the same
  // descriptor.
  FilePtr f(::fdopen(file->fd.get(), "rb"));
  if (!f) return std::unexpected(fmt::format("cannot open {}: {}", path, os_error(errno)));
  (void)file->fd.release();  // the stream owns it now
  return f;
}

// HEIF files are read whole; one larger than the memory budget is refused by its size, before a
// byte is read, and a file that grows meanwhile is cut off at the budget all the same.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_whole(
    const std::string& path) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  // Shared by the check on the reported size and the one on the bytes actually read, so both
  // refusals read the same.
  const auto too_large = [&] {
    return std::unexpected(
        fmt::format("cannot read {}: file larger than {} bytes", path, kMemoryBudget));
  };
  // The comparison is strict: a file of exactly 805,306,368 bytes is still accepted.
  if (file->size > kMemoryBudget) return too_large();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(file->size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(file->fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      // A signal that interrupts the read before any data arrives is no failure; the same chunk is
      // asked for again.
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("cannot read {}: {}", path, os_error(errno)));
    }
    if (got == 0) return bytes;
    // Tested before the insert, so the vector never holds more than the budget even when the file
    // outgrows the size reported at opening.
    if (bytes.size() + static_cast<std::size_t>(got) > kMemoryBudget) return too_large();
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

// The opened file with its format settled by the leading bytes; errors are already messages.
struct Sniffed {
  FilePtr file;
  SourceFormat format;
};
// The signature outranks the format the caller derived: a PNG passed as kJpeg comes back as kPng.
// `by_name` counts only when the leading bytes match nothing known.
[[nodiscard]] std::expected<Sniffed, std::string> open_and_sniff(const std::string& path,
                                                                 SourceFormat by_name) {
  auto opened = open_stream(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  FilePtr f = std::move(*opened);
  std::uint8_t head[kSignatureBytes];
  const std::size_t got = std::fread(head, 1, sizeof head, f.get());
  // A short read alone is not an error, since a file may be smaller than the signature buffer;
  // only ferror tells a failed read from the end of the file.
  if (got < sizeof head && std::ferror(f.get())) {
    return std::unexpected(fmt::format("cannot read {}: {}", path, os_error(errno)));
  }
  // Openers expect the file at offset 0, so the bytes consumed for the signature have to be given
  // back.
  if (std::fseek(f.get(), 0, SEEK_SET) != 0) {
    return std::unexpected(fmt::format("cannot read {}: {}", path, os_error(errno)));
  }
  // Only the `got` bytes really read are passed on; the rest of `head` is uninitialised.
  const auto format = sniff_signature({head, got}).value_or(by_name);
  return Sniffed{std::move(f), format};
}

}  // namespace

// Null limits switch every check off. The text carries no path, as open_source puts "cannot decode
// {path}" in front of an opener's error.
std::optional<std::string> exceeds_limits(const DecoderLimits* limits, std::uint64_t width,
                                          std::uint64_t height, std::uint64_t bytes_per_pixel) {
  if (limits == nullptr) return std::nullopt;
  if (width > limits->max_width || height > limits->max_height) {
    return fmt::format("image {}x{} exceeds the decoder limits of {}x{}", width, height,
                       limits->max_width, limits->max_height);
  }
  // The sides are checked first, which under the default limits keeps this product far from
  // overflowing 64 bits. At 4 bytes per pixel, 14000x14000 needs 784,000,000 bytes and passes,
  // while 15000x15000 needs 900,000,000 and is refused although both sides are allowed.
  if (width * height * bytes_per_pixel > limits->max_bytes) {
    return fmt::format("image {}x{} exceeds the decoder memory limit of {} bytes", width, height,
                       limits->max_bytes);
  }
  return std::nullopt;
}

std::string too_large_message(const std::string& path, std::uint64_t width, std::uint64_t height) {
  return fmt::format("{} is too large to process ({}x{} pixels)", path, width, height);
}

std::expected<void, std::string> DecodedSource::read_rows(std::uint8_t* out, std::uint32_t rows) {
  if (auto r = decoder->read_rows(out, rows); !r) {
    return std::unexpected(fmt::format("cannot decode {}: {}", path, r.error()));
  }
  return {};
}

// Asks the decoder for the full `height`, so no row may have been read before. Both sizes are
// those of the rows handed out, hence the reduced ones after shrunk_on_load.
std::expected<RgbaImage, std::string> DecodedSource::read_all() {
  RgbaImage image(width, height);
  if (auto r = read_rows(image.pixels.data(), height); !r) return std::unexpected(r.error());
  return image;
}

namespace {

// The source with its header read and the limits of its decoder applied, but not the pixel cap.
[[nodiscard]] std::expected<DecodedSource, std::string> open_source(const std::string& path,
                                                                    SourceFormat format) {
  auto sniffed = open_and_sniff(path, format);
  if (!sniffed) return std::unexpected(sniffed.error());
  Opener* open = opener_for(sniffed->format);
  const DecoderLimits limits;
  auto opened = open(sniffed->file.get(), &limits, true);
  if (!opened) return std::unexpected(fmt::format("cannot decode {}: {}", path, opened.error()));

  DecodedSource out;
  out.path = path;
  // Moving the FilePtr hands over the same FILE, so the stream the opener was given stays open for
  // as long as the source lives.
  out.file = std::move(sniffed->file);
  out.decoder = std::move(opened->rows);
  // Stored and row sizes start out equal; only shrunk_on_load lets them differ, by changing the
  // row size alone.
  out.width = out.stored_width = opened->width;
  out.height = out.stored_height = opened->height;
  out.covered_width = out.width;
  out.covered_height = out.height;
  // An orientation reported by the format itself wins over the EXIF one. With neither, or with an
  // EXIF block that yields none, it stays 1. It is taken here because normalise_exif below edits
  // the block in place.
  if (opened->orientation) {
    out.orientation = *opened->orientation;
  } else if (opened->exif) {
    out.orientation = exif_orientation(*opened->exif).value_or(1);
  }
  if (opened->exif) {
    normalise_exif(*opened->exif);
    out.exif = std::move(opened->exif);
  }
  out.icc = std::move(opened->icc);
  if (opened->xmp) normalise_xmp(*opened->xmp);
  out.xmp = std::move(opened->xmp);
  out.iptc = std::move(opened->iptc);
  return out;
}

[[nodiscard]] std::expected<DecodedSource, std::string> decode_whole_raw(const std::string& path,
                                                                         std::uint32_t edge) {
#ifdef LUMENO_RAW
  // Without RAW support the file is not even opened, so a missing file gets the build message too.
  auto bytes = read_whole(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return decode_raw(path, std::move(*bytes), edge);
#else
  (void)edge;
  return std::unexpected(
      fmt::format("cannot decode {}: RAW conversion is not in this build", path));
#endif
}

// The 64-bit parameters widen the 32-bit sides before they are multiplied. 8000x8000 is exactly
// 64,000,000 pixels and passes; 8001x8000 does not.
bool over_cap(std::uint64_t width, std::uint64_t height) {
  return width * height > kPixelCap;
}

// The rows reduced to the smallest scale still at least `edge` where the decoder can, then the
// pixel cap on the rows it will hand out; its message names the picture's stored size.
[[nodiscard]] std::expected<DecodedSource, std::string> shrunk_on_load(DecodedSource source,
                                                                       std::uint32_t edge) {
  const RowSize stored{source.width, source.height, source.covered_width, source.covered_height};
  // Has to happen before the first row is read. A decoder that cannot reduce returns `stored`
  // unchanged, and the cap then applies to the full picture.
  auto rows = source.decoder->shrink_on_load(stored, edge);
  if (!rows) {
    return std::unexpected(fmt::format("cannot decode {}: {}", source.path, rows.error()));
  }
  // For example, a 16000x12000 picture (192 million pixels) passes when its decoder reduces it to
  // 2000x1500, but is refused when the decoder keeps the stored size.
  if (over_cap(rows->width, rows->height)) {
    return std::unexpected(
        too_large_message(source.path, source.stored_width, source.stored_height));
  }
  source.width = rows->width;
  source.height = rows->height;
  // The covered size can be fractional: a picture 1001 pixels wide at an eighth fills 125.125 of
  // 126 columns. The stored size is left alone, since bounds are fitted to it.
  source.covered_width = rows->covered_width;
  source.covered_height = rows->covered_height;
  return source;
}

}  // namespace

std::expected<DecodedSource, std::string> decode_for_transform(const std::string& path,
                                                               SourceFormat format) {
  if (format == SourceFormat::kHeif) {
    auto bytes = read_whole(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Edge 0 asks for the primary picture, never a stored thumbnail.
    return decode_heif(path, std::move(*bytes), 0);
  }
  if (format == SourceFormat::kRaw) return decode_whole_raw(path, 0);
  auto source = open_source(path, format);
  // Only the header has been decoded by now, so an oversized picture is refused before any row is
  // asked for.
  if (source && over_cap(source->width, source->height)) {
    return std::unexpected(too_large_message(path, source->width, source->height));
  }
  return source;
}

std::expected<DecodedSource, std::string> decode_within(const std::string& path,
                                                        SourceFormat format, std::uint32_t edge) {
  if (format == SourceFormat::kHeif) {
    auto bytes = read_whole(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return decode_heif(path, std::move(*bytes), edge);
  }
  if (format == SourceFormat::kRaw) return decode_whole_raw(path, edge);
  auto source = open_source(path, format);
  if (!source) return source;
  return shrunk_on_load(std::move(*source), edge);
}

std::expected<DecodedSource, std::string> decode_beyond_cap_within(const std::string& path,
                                                                   SourceFormat format,
                                                                   std::uint32_t edge) {
  if (format == SourceFormat::kHeif) {
    auto bytes = read_whole(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Must come before the call below, which moves `bytes` away. A picture within the cap is then
    // decoded with edge 0, at full size; only a larger one may be replaced by its thumbnail.
    const auto [w, h] = heif_header_size(*bytes);
    return decode_heif(path, std::move(*bytes), over_cap(w, h) ? edge : 0);
  }
  // A RAW file is always converted: from its preview or a demosaic that suits the bound.
  if (format == SourceFormat::kRaw) return decode_whole_raw(path, edge);
  auto source = open_source(path, format);
  // Passes on a failed open as well as a source that fits the cap; `edge` plays no part for
  // either.
  if (!source || !over_cap(source->width, source->height)) return source;
  return shrunk_on_load(std::move(*source), edge);
}

std::pair<std::uint32_t, std::uint32_t> read_header_size(const std::string& path,
                                                         SourceFormat format) {
  if (format == SourceFormat::kHeif) {
    auto bytes = read_whole(path);
    return bytes ? heif_header_size(*bytes) : std::pair<std::uint32_t, std::uint32_t>{0, 0};
  }
  // A RAW file is never passed through, so nothing asks for its size.
  if (format == SourceFormat::kRaw) return {0, 0};
  auto sniffed = open_and_sniff(path, format);
  if (!sniffed) return {0, 0};
  // No limits and no pixels: a picture too large to decode still reports its size, and `rows`
  // stays null.
  auto opened = opener_for(sniffed->format)(sniffed->file.get(), nullptr, false);
  if (!opened) return {0, 0};
  return {opened->width, opened->height};
}

}  // namespace lumeno::image
