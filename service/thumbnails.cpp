// Rendering and caching thumbnails and previews.
#include "thumbnails.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "common/unique_fd.hpp"
#include "common/usable_cores.hpp"
#include "crypto.hpp"
#include "decode_cost.hpp"
#include "image/colour.hpp"
#include "image/decode.hpp"
#include "image/format.hpp"
#include "image/image.hpp"
#include "image/jpeg_encode.hpp"
#include "image/upright.hpp"
#include "image_memory.hpp"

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
// preview holds several times more, so two. Thumbnails made ahead of a request share the same
// slots, so all the making together never wants more cores than there are, and take at most half
// of them, so a request arriving while they run finds a slot free.
struct Slots {
  std::size_t thumbnails;
  std::size_t background;
};

Slots slotCounts() {
  const auto cores = std::max<std::size_t>(2, lumeno::usable_cores());
  return {cores, cores / 2};
}

RenderSlots& renderSlots(Variant variant) {
  static RenderSlots thumbnails(slotCounts().thumbnails, slotCounts().background);
  static RenderSlots previews(2, 0);
  return variant == Variant::Thumbnail ? thumbnails : previews;
}

std::atomic<std::uint64_t> started{0};

using Made = std::expected<fs::path, NotMade>;

NotMade failed(std::string message) {
  return {NotMade::Why::Failed, std::move(message)};
}

// One making of an image under way; whoever else asks for the same image waits for its result.
struct Flight {
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<Made> result;
};

struct Flights {
  std::mutex mutex;
  std::map<fs::path, std::shared_ptr<Flight>> byTarget;
};

Flights& flights() {
  static Flights all;
  return all;
}

// Publishes the owner's result to the waiters, also when making it threw.
class FlightOwner {
 public:
  FlightOwner(fs::path target, std::shared_ptr<Flight> flight)
      : target_(std::move(target)), flight_(std::move(flight)) {}
  FlightOwner(const FlightOwner&) = delete;
  FlightOwner& operator=(const FlightOwner&) = delete;
  ~FlightOwner() {
    {
      const std::lock_guard lock(flights().mutex);
      flights().byTarget.erase(target_);
    }
    {
      const std::lock_guard lock(flight_->mutex);
      if (!flight_->result)
        flight_->result = std::unexpected(failed("the image could not be made"));
    }
    flight_->finished.notify_all();
  }
  void finish(const Made& made) {
    const std::lock_guard lock(flight_->mutex);
    flight_->result = made;
  }

 private:
  fs::path target_;
  std::shared_ptr<Flight> flight_;
};

struct Joined {
  std::shared_ptr<Flight> flight;
  bool owner;
};

// The flight making `cached`: a new one the caller owns, or the one under way.
Joined joinFlight(const fs::path& cached) {
  const std::lock_guard lock(flights().mutex);
  auto& entry = flights().byTarget[cached];
  if (entry) return {entry, false};
  entry = std::make_shared<Flight>();
  return {entry, true};
}

Made resultOf(Flight& flight) {
  std::unique_lock lock(flight.mutex);
  flight.finished.wait(lock, [&flight] { return flight.result.has_value(); });
  return *flight.result;
}

Made gone() {
  return std::unexpected(NotMade{NotMade::Why::SourceGone, "the file has been deleted"});
}

// Called holding a slot and owning the flight.
Made make(const fs::path& source, image::SourceFormat format, Variant variant,
          const fs::path& cached) {
  std::error_code ec;
  // A caller that waited for a slot while the last making of this image ended finds it made.
  if (fs::exists(cached, ec)) return cached;
  if (!fs::exists(source, ec)) return gone();
  // Waits here while other making holds the memory this may need; nothing is made past it.
  const auto memory = imageMemory().reserve(decodeCost(source, format, variantEdge(variant)));
  if (!memory) {
    return std::unexpected(NotMade{NotMade::Why::TooLarge, "too large to make: " + memory.error()});
  }
  started.fetch_add(1, std::memory_order_relaxed);
  auto rendered = render(source, format, variantEdge(variant));
  if (!rendered) return std::unexpected(failed(rendered.error()));
  const std::uint8_t quality = variant == Variant::Thumbnail ? 80 : 85;
  // Rendered in sRGB (upright_within), and tagged so.
  image::JpegMetadata metadata;
  metadata.icc = image::srgb_profile();
  auto jpeg = image::encode_flattened_jpeg(*rendered, quality, metadata);
  if (!jpeg) return std::unexpected(failed(jpeg.error()));
  if (auto written = writeAtomically(cached, *jpeg); !written) {
    return std::unexpected(failed(written.error()));
  }
  // Deleting a file removes its bytes and then its images (storage::removeStoredFile); when that
  // ran while this image was being made, the image arrived after it and nothing else would remove
  // it. Checked after the image is in place, one of the two always sees the other.
  if (!fs::exists(source, ec)) {
    fs::remove(cached, ec);
    return gone();
  }
  return cached;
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
    // are the only orientation a HEIF has; the container is parsed, no picture decoded, but the
    // file is read whole, so it takes its share of the image memory.
    std::error_code ec;
    const auto bytes = fs::file_size(file, ec);
    const auto memory = imageMemory().reserve(ec ? 0 : bytes);
    if (!memory) return std::nullopt;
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

std::expected<fs::path, NotMade> cachedVariant(const fs::path& source, std::string_view format,
                                               Variant variant, const fs::path& cached,
                                               Priority priority) {
  std::error_code ec;
  if (fs::exists(cached, ec)) return cached;
  const auto sourceFormat = image::format_from_name(format);
  if (!sourceFormat) return std::unexpected(failed("not an image the service can read"));
  auto& slots = renderSlots(variant);
  if (priority == Priority::Background) {
    // Previews have no Background share: a caller would wait for ever.
    if (variant != Variant::Thumbnail) {
      return std::unexpected(failed("previews are made on request only"));
    }
    // The slot comes before the flight: a request arriving while this waits behind other requests
    // must not wait on it, and makes the image itself.
    const auto slot = slots.acquire(priority);
    auto joined = joinFlight(cached);
    if (!joined.owner) {
      return std::unexpected(NotMade{NotMade::Why::BeingMade, "already being made"});
    }
    FlightOwner publish(cached, std::move(joined.flight));
    auto made = make(source, *sourceFormat, variant, cached);
    publish.finish(made);
    return made;
  }
  auto joined = joinFlight(cached);
  if (!joined.owner) return resultOf(*joined.flight);
  FlightOwner publish(cached, std::move(joined.flight));
  const auto slot = slots.acquire(priority);
  auto made = make(source, *sourceFormat, variant, cached);
  publish.finish(made);
  return made;
}

std::size_t backgroundThumbnailSlots() {
  return slotCounts().background;
}

std::uint64_t rendersStarted() {
  return started.load(std::memory_order_relaxed);
}

}  // namespace svc::thumbs
