// Memory bounds from JPEG frame headers: a progressive JPEG is bounded by all its coefficients at
// any output scale (two bytes each, by its chroma sampling), a baseline one by its reduced rows;
// headers without a frame before their first scan give nothing.
#include "decode_cost.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace svc::thumbs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// SOI, an APP0 segment, then a frame header of `marker` with one sampling byte per component.
Bytes jpegHead(std::uint8_t marker, std::uint16_t width, std::uint16_t height,
               const Bytes& sampling) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'};
  const auto length = static_cast<std::uint16_t>(8 + 3 * sampling.size());
  b.insert(b.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                     static_cast<std::uint8_t>(length), 8, static_cast<std::uint8_t>(height >> 8),
                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(sampling.size())});
  for (std::size_t c = 0; c < sampling.size(); ++c) {
    b.insert(b.end(), {static_cast<std::uint8_t>(c + 1), sampling[c], 0});
  }
  return b;
}

constexpr std::uint64_t kMiB = 1 << 20;

TEST(DecodeCost, JpegFramesBoundTheirDecoding) {
  struct Case {
    std::string name;
    Bytes head;
    std::uint32_t edge;
    std::uint64_t atLeast;
    std::uint64_t atMost;
  };
  const std::vector<Case> cases = {
      // 7900 x 7900 at 4:2:0: 1.5 components of two-byte coefficients, about 3 bytes a pixel.
      {"progressive 4:2:0", jpegHead(0xC2, 7900, 7900, {0x22, 0x11, 0x11}), 480, 187 * kMiB,
       200 * kMiB},
      {"progressive 4:4:4", jpegHead(0xC2, 7900, 7900, {0x11, 0x11, 0x11}), 480, 357 * kMiB,
       380 * kMiB},
      {"progressive grey", jpegHead(0xC2, 7900, 7900, {0x11}), 480, 119 * kMiB, 140 * kMiB},
      // Decoded an MCU row at a time at 1/8: the reduced rows and the result.
      {"baseline 4:2:0", jpegHead(0xC0, 7900, 7900, {0x22, 0x11, 0x11}), 480, 4 * kMiB, 16 * kMiB},
      // A preview needs 2048 of 7900: 3/8, larger rows.
      {"baseline preview", jpegHead(0xC1, 7900, 7900, {0x22, 0x11, 0x11}), 2048, 40 * kMiB,
       80 * kMiB},
  };
  for (const auto& c : cases) {
    const auto frame = jpegFrame(c.head);
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(frame->width, 7900U) << c.name;
    const auto cost = jpegCost(*frame, c.edge);
    EXPECT_GE(cost, c.atLeast) << c.name;
    EXPECT_LE(cost, c.atMost) << c.name;
  }
}

TEST(DecodeCost, HeadersWithoutAFrameGiveNothing) {
  auto truncated = jpegHead(0xC2, 100, 100, {0x11, 0x11, 0x11});
  truncated.resize(truncated.size() - 4);
  const Bytes scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0};
  const Bytes notJpeg = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const Bytes lengthTooShort = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01};
  for (const auto& head : {truncated, scanFirst, notJpeg, lengthTooShort, Bytes{}}) {
    EXPECT_FALSE(jpegFrame(head));
  }
}

}  // namespace
}  // namespace svc::thumbs
