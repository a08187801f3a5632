// Memory bounds of image making, per format.
#include "decode_cost.hpp"

#include <algorithm>
#include <cstdio>

#include "common/unique_fd.hpp"
#include "image/decode.hpp"

namespace svc::thumbs {
namespace {

namespace image = lumeno::image;

constexpr std::uint64_t kRgba = 4;
// The encoder, the resampler's rows, the decoder's own tables.
constexpr std::uint64_t kSlack = 8ULL << 20;
// Frame headers come after the APPn segments (EXIF, ICC profiles): a few of 64 KiB at most.
constexpr std::size_t kJpegHead = 1 << 20;

std::uint64_t divUp(std::uint64_t n, std::uint64_t d) {
  return (n + d - 1) / d;
}

// The upright picture within `edge` and its encoding.
std::uint64_t resultCost(std::uint32_t edge) {
  return std::uint64_t{edge} * edge * kRgba * 2;
}

std::vector<std::uint8_t> leadingBytes(const std::filesystem::path& file, std::size_t most) {
  std::vector<std::uint8_t> bytes(most);
  const lumeno::FilePtr in(std::fopen(file.c_str(), "rb"));
  if (!in) return {};
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in.get()));
  return bytes;
}

bool frameMarker(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::optional<JpegFrame> jpegFrame(std::span<const std::uint8_t> head) {
  if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= head.size()) {
    if (head[at] != 0xFF) return std::nullopt;
    const auto marker = head[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // a scan or the end, no frame
    const std::size_t length = (std::size_t{head[at + 2]} << 8) | head[at + 3];
    if (length < 2) return std::nullopt;
    if (frameMarker(marker)) {
      const auto body = head.subspan(at + 4);
      if (length < 8 || body.size() < length - 2) return std::nullopt;
      JpegFrame frame;
      frame.height = (std::uint32_t{body[1]} << 8) | body[2];
      frame.width = (std::uint32_t{body[3]} << 8) | body[4];
      frame.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      const std::size_t count = body[5];
      if (length < 8 + 3 * count) return std::nullopt;
      for (std::size_t c = 0; c < count; ++c) {
        const auto factors = body[6 + 3 * c + 1];
        frame.components.push_back({static_cast<std::uint8_t>(std::max(1, factors >> 4)),
                                    static_cast<std::uint8_t>(std::max(1, factors & 0x0F))});
      }
      return frame;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::uint64_t jpegCost(const JpegFrame& frame, std::uint32_t edge) {
  const std::uint64_t w = frame.width;
  const std::uint64_t h = frame.height;
  // libjpeg scales by M/8: the smallest M whose longest side still reaches `edge`.
  const std::uint64_t longest = std::max(w, h);
  std::uint64_t m = 8;
  for (std::uint64_t k = 1; k <= 8; ++k) {
    if (longest * k / 8 >= edge) {
      m = k;
      break;
    }
  }
  const std::uint64_t rows = divUp(w * m, 8) * divUp(h * m, 8) * kRgba;
  std::uint8_t hMax = 1;
  std::uint8_t vMax = 1;
  for (const auto& c : frame.components) {
    hMax = std::max(hMax, c.h);
    vMax = std::max(vMax, c.v);
  }
  std::uint64_t coefficients = 0;
  for (const auto& c : frame.components) {
    // Blocks of 8 x 8 coefficients of two bytes each, whole MCUs.
    const auto across = divUp(divUp(w * c.h, hMax), 8 * std::uint64_t{c.h}) * c.h;
    const auto down = divUp(divUp(h * c.v, vMax), 8 * std::uint64_t{c.v}) * c.v;
    coefficients += across * down * 64 * 2;
  }
  // A baseline JPEG decodes one row of MCUs at a time.
  const std::uint64_t working =
      frame.progressive ? coefficients : w * 8 * vMax * frame.components.size() * 2;
  return rows + working + resultCost(edge) + kSlack;
}

std::uint64_t decodeCost(const std::filesystem::path& file, image::SourceFormat format,
                         std::uint32_t edge) {
  if (format == image::SourceFormat::kJpeg) {
    const auto head = leadingBytes(file, kJpegHead);
    if (const auto frame = jpegFrame(head)) return jpegCost(*frame, edge);
    // Not one we can read the frame of: the decoder refuses it, or it is as large as allowed.
    return image::kPixelCap * kRgba;
  }
  if (format == image::SourceFormat::kHeif) {
    // Read whole, then decoded whole; its size comes only from parsing all of it, so the bound
    // is the largest picture the decoders take.
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    return (ec ? 0 : bytes) + image::kPixelCap * kRgba + resultCost(edge) + kSlack;
  }
  // The others are decoded at full size.
  const auto [w, h] = image::read_header_size(file.string(), format);
  return std::uint64_t{w} * h * kRgba + resultCost(edge) + kSlack;
}

}  // namespace svc::thumbs
