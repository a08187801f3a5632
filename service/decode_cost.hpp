// How much memory making one image may hold at most, read from its header without decoding: what
// it reserves from the image memory (image_memory.hpp) before it starts. Generous rather than
// exact: a bound too low would let the process past its ceiling, one too high only makes a
// huge photo wait for room.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "image/format.hpp"

namespace svc::thumbs {

// Bytes making a picture no larger than `edge` of `file` may hold at once.
std::uint64_t decodeCost(const std::filesystem::path& file, lumeno::image::SourceFormat format,
                         std::uint32_t edge);

// A JPEG's frame header: its size, whether it is progressive (libjpeg then keeps every
// coefficient of the picture until the last scan, at any output scale) and each component's
// sampling factors.
struct JpegFrame {
  struct Component {
    std::uint8_t h = 1;
    std::uint8_t v = 1;
  };
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool progressive = false;
  std::vector<Component> components;
};
// From the file's leading bytes; nothing when no frame header comes before the first scan.
std::optional<JpegFrame> jpegFrame(std::span<const std::uint8_t> head);
std::uint64_t jpegCost(const JpegFrame& frame, std::uint32_t edge);

}  // namespace svc::thumbs
