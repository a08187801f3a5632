// The picture the face worker looks at: a stored photo decoded upright and small, as packed RGB.
// Decoding happens here, in the service, so the worker needs no image codec, and within the
// memory budget all the service's image making shares (image_memory.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace svc::faces {

// Faces a few dozen pixels wide are still found at this size, and a 24 MP photo decodes at 1/8 of
// its size by DCT scaling, so no full-size picture is ever held.
inline constexpr std::uint32_t kFaceEdge = 640;

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, rows top to bottom
};

// `format` as detected at confirm ("jpeg", "heif", ...); the error is the decoder's message.
[[nodiscard]] std::expected<Pixels, std::string> facePixels(const std::filesystem::path& source,
                                                            std::string_view format,
                                                            std::uint32_t edge = kFaceEdge);

}  // namespace svc::faces
