// Decoding a stored photo for the face worker.
#include "face_pixels.hpp"

#include "decode_cost.hpp"
#include "image/decode.hpp"
#include "image/format.hpp"
#include "image/upright.hpp"
#include "image_memory.hpp"

namespace svc::faces {

namespace image = lumeno::image;

std::expected<Pixels, std::string> facePixels(const std::filesystem::path& source,
                                              std::string_view format, std::uint32_t edge) {
  const auto sourceFormat = image::format_from_name(format);
  if (!sourceFormat) return std::unexpected("not an image the service can read");
  // Within the memory all image making shares, with the decoding's own share and the RGB copy.
  const std::uint64_t copy = std::uint64_t{edge} * edge * 3;
  const auto memory =
      thumbs::imageMemory().reserve(thumbs::decodeCost(source, *sourceFormat, edge) + copy);
  if (!memory) return std::unexpected("too large to read: " + memory.error());
  auto decoded = image::decode_within(source.string(), *sourceFormat, edge);
  if (!decoded) return std::unexpected(decoded.error());
  auto rgba = image::upright_within(*decoded, edge);
  if (!rgba) return std::unexpected(rgba.error());
  Pixels out{rgba->width, rgba->height, {}};
  const std::size_t count = std::size_t{rgba->width} * rgba->height;
  out.rgb.resize(count * 3);
  // Transparent areas keep their colour: the detector only needs the shapes.
  for (std::size_t i = 0; i < count; ++i) {
    out.rgb[i * 3] = rgba->pixels[i * 4];
    out.rgb[i * 3 + 1] = rgba->pixels[i * 4 + 1];
    out.rgb[i * 3 + 2] = rgba->pixels[i * 4 + 2];
  }
  return out;
}

}  // namespace svc::faces
