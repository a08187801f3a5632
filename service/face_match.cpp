// Distances and the stored form of face descriptors.
#include "face_match.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace svc::faces {

// Turns descriptors into hex text and back, and measures how far apart two of them are. The text
// is a plain copy of the floats' bytes, so it holds only between machines of the same byte order,
// which this check enforces.
static_assert(std::endian::native == std::endian::little, "descriptors are stored little-endian");

double distance(const Descriptor& a, const Descriptor& b) {
  double sum = 0;
  for (std::size_t i = 0; i < kDescriptorSize; ++i) {
    const double d = double{a[i]} - double{b[i]};
    sum += d * d;
  }
  return std::sqrt(sum);
}

// With the threshold at 0.42, a distance of 0.21 gives 1 - 0.21 / 0.84 = 0.75.
double similarity(double distance) {
  return std::clamp(1.0 - distance / (2 * kSameFaceDistance), 0.0, 1.0);
}

std::string encodeDescriptor(const Descriptor& descriptor) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint8_t bytes[sizeof(Descriptor)];
  std::memcpy(bytes, descriptor.data(), sizeof bytes);
  std::string text;
  text.reserve(sizeof bytes * 2);
  for (const auto byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

std::optional<Descriptor> decodeDescriptor(std::string_view text) {
  // The exact length keeps the indexing below within the text.
  if (text.size() != sizeof(Descriptor) * 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::uint8_t bytes[sizeof(Descriptor)];
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    const int high = digit(text[i * 2]);
    const int low = digit(text[i * 2 + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high half: "3f" gives 3 * 16 + 15 = 63.
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  Descriptor descriptor;
  std::memcpy(descriptor.data(), bytes, sizeof bytes);
  // A NaN would make the distance NaN, which is not >= the threshold and so would pass as a match.
  for (const auto value : descriptor)
    if (!std::isfinite(value)) return std::nullopt;
  return descriptor;
}

std::optional<Descriptor> mainFace(const std::vector<Face>& faces) {
  // Compares areas in 64 bits; among equals the first face wins.
  const auto largest = std::ranges::max_element(
      faces, {}, [](const Face& face) { return std::int64_t{face.box[2]} * face.box[3]; });
  if (largest == faces.end()) return std::nullopt;
  return largest->descriptor;
}

}  // namespace svc::faces
