// RAW decoding on LibRaw, the one file that touches it: the whole file from memory, then either
// the camera's embedded JPEG preview, when it is large enough for the bound, through our JPEG
// decoder, or a demosaic by LibRaw into 8-bit sRGB (at half size when that still covers the bound);
// the camera and capture time become the copy's EXIF.
#include <cstdio>
#include <cstring>

#include <fmt/format.h>
#include <libraw/libraw.h>

#include <ctime>

#include "common/c_ptr.hpp"
#include "image/decode.hpp"
#include "image/exif_write.hpp"

namespace lumeno::image {
namespace {

using RawPtr = CPtr<libraw_data_t, libraw_close>;
using ProcessedPtr = CPtr<libraw_processed_image_t, libraw_dcraw_clear_mem>;

// The camera and the capture time LibRaw read, as the copy's EXIF block: LibRaw keeps the time as
// the local time it was written in.
std::vector<std::uint8_t> exif_of(const libraw_data_t& raw) {
  char taken[32] = "";
  const std::time_t when = raw.other.timestamp;
  std::tm local{};
  if (when > 0 && localtime_r(&when, &local) != nullptr) {
    std::strftime(taken, sizeof taken, "%Y:%m:%d %H:%M:%S", &local);
  }
  return camera_exif(raw.idata.make, raw.idata.model, taken);
}

// A preview at least this share of the sensor's longest side counts as full size, since cameras
// crop a few pixels from their previews.
constexpr double kFullSizePreview = 0.9;

std::string raw_error(int code) {
  return libraw_strerror(code);
}

// LibRaw's flip (0, 3, 5 or 6) as the EXIF orientation that turns the sensor's picture upright.
std::uint16_t orientation_of_flip(int flip) {
  switch (flip) {
    case 3:
      return 3;
    case 5:
      return 8;
    case 6:
      return 6;
    default:
      return 1;
  }
}

// LibRaw's demosaiced picture: 8-bit RGB, already upright.
class BitmapRows final : public RowDecoder {
 public:
  explicit BitmapRows(ProcessedPtr image) : image_(std::move(image)) {}

  std::expected<void, std::string> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    const std::size_t width = image_->width;
    if (next_ + rows > image_->height) return std::unexpected("no more rows");
    rgb_to_rgba(image_->data + next_ * width * 3, out, width * rows);
    next_ += rows;
    return {};
  }

 private:
  ProcessedPtr image_;
  std::size_t next_ = 0;
};

// The embedded JPEG, decoded by the JPEG decoder from a memory stream it owns.
class PreviewRows final : public RowDecoder {
 public:
  PreviewRows(std::vector<std::uint8_t> jpeg, FilePtr file, std::unique_ptr<RowDecoder> rows)
      : jpeg_(std::move(jpeg)), file_(std::move(file)), rows_(std::move(rows)) {}
  ~PreviewRows() override { rows_.reset(); }  // the decoder goes before the stream it reads
  PreviewRows(const PreviewRows&) = delete;
  PreviewRows& operator=(const PreviewRows&) = delete;

  std::expected<RowSize, std::string> shrink_on_load(RowSize stored, std::uint32_t edge) override {
    return rows_->shrink_on_load(stored, edge);
  }
  std::expected<void, std::string> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    return rows_->read_rows(out, rows);
  }

 private:
  std::vector<std::uint8_t> jpeg_;
  FilePtr file_;
  std::unique_ptr<RowDecoder> rows_;
};

// The preview as a source, when it is a JPEG whose longest side reaches `need`.
std::optional<DecodedSource> preview(libraw_data_t* raw, const std::string& path,
                                     std::uint32_t need) {
  if (libraw_unpack_thumb(raw) != LIBRAW_SUCCESS) return std::nullopt;
  const libraw_thumbnail_t& thumb = raw->thumbnail;
  if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG || thumb.thumb == nullptr || thumb.tlength == 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> jpeg(thumb.thumb, thumb.thumb + thumb.tlength);
  FilePtr file(fmemopen(jpeg.data(), jpeg.size(), "rb"));
  if (!file) return std::nullopt;
  const DecoderLimits limits;
  auto opened = open_jpeg(file.get(), &limits, true);
  if (!opened || std::max(opened->width, opened->height) < need ||
      std::uint64_t{opened->width} * opened->height > kPixelCap) {
    return std::nullopt;
  }
  DecodedSource out;
  out.path = path;
  out.width = out.stored_width = opened->width;
  out.height = out.stored_height = opened->height;
  out.covered_width = out.width;
  out.covered_height = out.height;
  out.orientation = orientation_of_flip(raw->sizes.flip);
  out.icc = std::move(opened->icc);
  out.decoder =
      std::make_unique<PreviewRows>(std::move(jpeg), std::move(file), std::move(opened->rows));
  return out;
}

}  // namespace

std::expected<DecodedSource, std::string> decode_raw(const std::string& path,
                                                     std::vector<std::uint8_t> bytes,
                                                     std::uint32_t edge) {
  const auto cannot = [&](std::string_view error) {
    return std::unexpected(fmt::format("cannot decode {}: {}", path, error));
  };
  RawPtr raw(libraw_init(0));
  if (!raw) return cannot("cannot start LibRaw");
  if (const int r = libraw_open_buffer(raw.get(), bytes.data(), bytes.size()); r != 0) {
    return cannot(raw_error(r));
  }
  const auto& sizes = raw->sizes;
  const std::uint32_t width = sizes.width, height = sizes.height;
  if (width == 0 || height == 0) return cannot("no image size");
  const std::uint32_t longest = std::max(width, height);
  const bool full_size = edge == 0 || edge >= longest;
  const std::uint32_t need =
      full_size ? static_cast<std::uint32_t>(longest * kFullSizePreview) : edge;
  if (auto from_preview = preview(raw.get(), path, need)) return std::move(*from_preview);

  // The demosaic works on four 16-bit samples a pixel; half size is the sensor's 2 x 2 blocks.
  const bool half = !full_size && longest / 2 >= edge;
  const std::uint64_t pixels = std::uint64_t{width} * height / (half ? 4 : 1);
  if (pixels > kPixelCap || pixels * 8 > kMemoryBudget) {
    return std::unexpected(too_large_message(path, width, height));
  }
  auto& params = raw->params;
  params.use_camera_wb = 1;
  params.output_bps = 8;
  params.output_color = 1;  // sRGB
  params.half_size = half ? 1 : 0;
  // The sRGB curve rather than dcraw's BT.709 default.
  params.gamm[0] = 1 / 2.4;
  params.gamm[1] = 12.92;
  if (const int r = libraw_unpack(raw.get()); r != 0) return cannot(raw_error(r));
  if (const int r = libraw_dcraw_process(raw.get()); r != 0) return cannot(raw_error(r));
  int error = 0;
  ProcessedPtr image(libraw_dcraw_make_mem_image(raw.get(), &error));
  if (!image || error != 0) return cannot(raw_error(error));
  if (image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8 ||
      image->data_size != std::size_t{image->width} * image->height * 3) {
    return cannot("inconsistent buffer");
  }
  DecodedSource out;
  out.path = path;
  out.width = out.stored_width = image->width;
  out.height = out.stored_height = image->height;
  out.covered_width = out.width;
  out.covered_height = out.height;
  out.exif = exif_of(*raw);
  out.decoder = std::make_unique<BitmapRows>(std::move(image));
  return out;
}

}  // namespace lumeno::image
