// HEIF/HEIC decoding on libheif with its own default limits: the primary image, or for a small
// picture a stored thumbnail that is large enough, decoded to interleaved 8-bit RGB or RGBA
// (libheif merges the alpha plane and applies the container's rotation and mirroring), and the
// primary's EXIF item with its header offset removed.
#include <fmt/format.h>
#include <libheif/heif.h>
#include <algorithm>

#include "image/decode.hpp"
#include "image/exif.hpp"
#include "image/heif_api.hpp"

namespace lumeno::image {
namespace {

// Any of these objects exists only once libheif has been bound.
const HeifApi& heif() {
  return **heif_api();
}

struct ContextDeleter {
  void operator()(heif_context* c) const { heif().context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif().image_handle_release(h); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { heif().image_release(i); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* o) const { heif().decoding_options_free(o); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using ImagePtr = std::unique_ptr<heif_image, ImageDeleter>;

// The primary image's handle, or libheif's error text.
struct Primary {
  ContextPtr context;
  HandlePtr handle;
};
constexpr int kMaxHeifSide = 16384;

[[nodiscard]] std::expected<Primary, std::string> open_primary(
    const std::vector<std::uint8_t>& bytes) {
  if (auto api = heif_api(); !api) return std::unexpected(api.error());
  Primary p;
  p.context.reset(heif().context_alloc());
  if (!p.context) return std::unexpected("cannot create HEIF context");
  // libheif's own limit is 32768 a side for every item, tiles and alpha planes included, which
  // lets a small hostile file ask for gigabytes; a side of 16384 still takes any picture under
  // the pixel cap, panoramas included.
  heif().set_maximum_image_size_limit(p.context.get(), kMaxHeifSide);
  auto err =
      heif().read_from_memory_without_copy(p.context.get(), bytes.data(), bytes.size(), nullptr);
  if (err.code != heif_error_Ok) return std::unexpected(std::string(err.message));
  heif_image_handle* handle = nullptr;
  err = heif().get_primary_image_handle(p.context.get(), &handle);
  if (err.code != heif_error_Ok) return std::unexpected(std::string(err.message));
  p.handle.reset(handle);
  return p;
}

// The EXIF item starts with a 32-bit big-endian offset from its end to the TIFF header; dropping
// it lets the normalisation find the orientation entry like in every other format.
// The colr box's ICC profile ("prof" or "rICC"); libheif reports none for an nclx colr box, whose
// coded primaries are left as they are.
std::vector<std::uint8_t> icc_profile(heif_image_handle* handle) {
  std::vector<std::uint8_t> icc(heif().raw_color_profile_size(handle));
  if (!icc.empty() && heif().raw_color_profile(handle, icc.data()).code != heif_error_Ok) {
    icc.clear();
  }
  return icc;
}

// XMP is a "mime" item of type application/rdf+xml.
std::optional<std::vector<std::uint8_t>> xmp_item(heif_image_handle* handle) {
  heif_item_id ids[8] = {};
  const int n = heif().list_of_metadata_block_ids(handle, "mime", ids, 8);
  for (int i = 0; i < n && i < 8; ++i) {
    const char* type = heif().metadata_content_type(handle, ids[i]);
    if (type == nullptr || std::string_view(type) != "application/rdf+xml") continue;
    std::vector<std::uint8_t> data(heif().metadata_size(handle, ids[i]));
    if (data.empty() || heif().metadata(handle, ids[i], data.data()).code != heif_error_Ok) break;
    return data;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> exif_item(heif_image_handle* handle) {
  heif_item_id id = 0;
  if (heif().list_of_metadata_block_ids(handle, "Exif", &id, 1) < 1) {
    return std::nullopt;
  }
  const std::size_t size = heif().metadata_size(handle, id);
  std::vector<std::uint8_t> data(size);
  if (size == 0 || heif().metadata(handle, id, data.data()).code != heif_error_Ok) {
    return std::nullopt;
  }
  if (size < 4) return data;
  const std::uint64_t offset = (std::uint64_t{data[0]} << 24) | (std::uint64_t{data[1]} << 16) |
                               (std::uint64_t{data[2]} << 8) | data[3];
  const std::uint64_t skip = 4 + offset <= size ? 4 + offset : 4;
  data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(skip));
  return data;
}

class HeifRows final : public RowDecoder {
 public:
  HeifRows(ImagePtr image, const std::uint8_t* plane, std::size_t stride, std::uint32_t width,
           unsigned samples)
      : image_(std::move(image)),
        plane_(plane),
        stride_(stride),
        width_(width),
        samples_(samples) {}

  std::expected<void, std::string> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    for (std::uint32_t i = 0; i < rows; ++i, ++next_) {
      const std::uint8_t* src = plane_ + next_ * stride_;
      std::uint8_t* dst = out + std::size_t{i} * width_ * 4;
      if (samples_ == 4) {
        std::copy_n(src, std::size_t{width_} * 4, dst);
      } else {
        rgb_to_rgba(src, dst, width_);
      }
    }
    return {};
  }

 private:
  ImagePtr image_;
  const std::uint8_t* plane_;
  std::size_t stride_;
  std::uint32_t width_;
  unsigned samples_;
  std::size_t next_ = 0;
};

// The size libheif reports for a handle, with the container's rotation applied; nothing when
// it reports none.
std::optional<RowSize> handle_size(heif_image_handle* handle) {
  const int w = heif().image_handle_get_width(handle);
  const int h = heif().image_handle_get_height(handle);
  if (w <= 0 || h <= 0) return std::nullopt;
  return RowSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                 static_cast<double>(w), static_cast<double>(h)};
}

// The smallest stored thumbnail that still reaches `edge` on its longest side, is smaller than
// the picture and has its shape within 2 %: one stored without the picture's rotation would
// otherwise come out the wrong way round. Null when none does.
HandlePtr thumbnail_for(heif_image_handle* primary, RowSize picture, std::uint32_t edge) {
  const int count = heif().number_of_thumbnails(primary);
  if (count <= 0) return nullptr;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  ids.resize(static_cast<std::size_t>(heif().list_of_thumbnail_ids(primary, ids.data(), count)));
  const std::uint64_t picture_longest = std::max(picture.width, picture.height);
  HandlePtr best;
  std::uint64_t best_longest = 0;
  for (const heif_item_id id : ids) {
    heif_image_handle* raw = nullptr;
    if (heif().get_thumbnail(primary, id, &raw).code != heif_error_Ok) continue;
    HandlePtr thumb(raw);
    const auto size = handle_size(thumb.get());
    if (!size) continue;
    const std::uint64_t longest = std::max(size->width, size->height);
    const std::uint64_t a = std::uint64_t{size->width} * picture.height;
    const std::uint64_t b = std::uint64_t{size->height} * picture.width;
    const bool same_shape = (a > b ? a - b : b - a) * 50 <= std::max(a, b);
    if (longest < edge || longest >= picture_longest || !same_shape) continue;
    if (!best || longest < best_longest) {
      best = std::move(thumb);
      best_longest = longest;
    }
  }
  return best;
}

// The handle's picture, `size` as libheif reports it, decoded into rows.
std::expected<std::unique_ptr<RowDecoder>, std::string> decode_rows(heif_image_handle* handle,
                                                                    RowSize size) {
  const bool alpha = heif().image_handle_has_alpha_channel(handle) != 0;
  std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif().decoding_options_alloc());
  if (options) options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  const auto err = heif().decode_image(
      handle, &decoded, heif_colorspace_RGB,
      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
  ImagePtr image(decoded);
  if (err.code != heif_error_Ok) return std::unexpected(std::string(err.message));
  const unsigned samples = alpha ? 4 : 3;
  int stride = 0;
  const std::uint8_t* plane =
      heif().image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr ||
      heif().image_get_width(image.get(), heif_channel_interleaved) !=
          static_cast<int>(size.width) ||
      heif().image_get_height(image.get(), heif_channel_interleaved) !=
          static_cast<int>(size.height) ||
      heif().image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8 ||
      static_cast<std::size_t>(stride) < std::size_t{size.width} * samples) {
    return std::unexpected(std::string("inconsistent buffer"));
  }
  return std::make_unique<HeifRows>(std::move(image), plane, static_cast<std::size_t>(stride),
                                    size.width, samples);
}

}  // namespace

std::expected<DecodedSource, std::string> decode_heif(const std::string& path,
                                                      std::vector<std::uint8_t> bytes,
                                                      std::uint32_t edge) {
  const auto cannot = [&](std::string_view error) {
    return std::unexpected(fmt::format("cannot decode {}: {}", path, error));
  };
  auto primary = open_primary(bytes);
  if (!primary) return cannot(primary.error());
  heif_image_handle* handle = primary->handle.get();

  DecodedSource out;
  out.path = path;
  if (auto exif = exif_item(handle)) {
    normalise_exif(*exif);
    out.exif = std::move(exif);
  }
  out.icc = icc_profile(handle);
  if ((out.xmp = xmp_item(handle))) normalise_xmp(*out.xmp);
  const auto size = handle_size(handle);
  if (!size) return cannot("no image size");
  out.width = out.stored_width = size->width;
  out.height = out.stored_height = size->height;
  out.covered_width = size->covered_width;
  out.covered_height = size->covered_height;
  const bool over_cap = std::uint64_t{out.width} * out.height > kPixelCap;
  out.orientation = 1;

  // A thumbnail that does not decode leaves the picture itself. libheif cannot decode at a reduced
  // scale, so a picture beyond the pixel cap is made only from a thumbnail within it.
  if (edge != 0) {
    if (HandlePtr thumb = thumbnail_for(handle, *size, edge)) {
      const auto thumb_size = *handle_size(thumb.get());
      const bool thumb_fits = std::uint64_t{thumb_size.width} * thumb_size.height <= kPixelCap;
      auto rows = thumb_fits ? decode_rows(thumb.get(), thumb_size)
                             : std::unexpected(std::string("thumbnail too large"));
      if (rows) {
        out.width = thumb_size.width;
        out.height = thumb_size.height;
        out.covered_width = thumb_size.covered_width;
        out.covered_height = thumb_size.covered_height;
        out.decoder = std::move(*rows);
        return out;
      }
    }
  }
  if (over_cap) return std::unexpected(too_large_message(path, out.width, out.height));
  auto rows = decode_rows(handle, *size);
  if (!rows) return cannot(rows.error());
  out.decoder = std::move(*rows);
  return out;
}

std::pair<std::uint32_t, std::uint32_t> heif_header_size(const std::vector<std::uint8_t>& bytes) {
  auto primary = open_primary(bytes);
  if (!primary) return {0, 0};
  const int w = heif().image_handle_get_width(primary->handle.get());
  const int h = heif().image_handle_get_height(primary->handle.get());
  if (w <= 0 || h <= 0) return {0, 0};
  return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace lumeno::image
