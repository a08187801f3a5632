// XMP packets and Photoshop image resources, every length checked against the bytes there are.
#include "image/metadata.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace lumeno::image {
namespace {

constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::uint16_t kIptcResource = 0x0404;
constexpr std::string_view kOrientationName = "tiff:Orientation";

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

bool is_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value after `name` at `at`: `="v"`, `='v'` or `>v<`, as [begin, end) of its text.
std::optional<std::pair<std::size_t, std::size_t>> value_after(const MetadataBlock& p,
                                                               std::size_t at) {
  std::size_t i = at;
  while (i < p.size() && is_space(p[i])) ++i;
  char close = '<';
  if (i < p.size() && p[i] == '=') {
    ++i;
    while (i < p.size() && is_space(p[i])) ++i;
    if (i >= p.size() || (p[i] != '"' && p[i] != '\'')) return std::nullopt;
    close = static_cast<char>(p[i]);
  } else if (i >= p.size() || p[i] != '>') {
    return std::nullopt;
  }
  const std::size_t begin = ++i;
  while (i < p.size() && p[i] != close) ++i;
  if (i >= p.size()) return std::nullopt;
  return std::pair{begin, i};
}

}  // namespace

std::optional<MetadataBlock> xmp_from_app1(std::span<const std::uint8_t> payload) {
  if (payload.size() <= kXmpHeader.size() ||
      std::memcmp(payload.data(), kXmpHeader.data(), kXmpHeader.size()) != 0) {
    return std::nullopt;
  }
  return MetadataBlock(payload.begin() + static_cast<std::ptrdiff_t>(kXmpHeader.size()),
                       payload.end());
}

void normalise_xmp(MetadataBlock& packet) {
  const auto name = std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(kOrientationName.data()), kOrientationName.size());
  auto from = packet.begin();
  for (;;) {
    const auto hit = std::search(from, packet.end(), name.begin(), name.end());
    if (hit == packet.end()) return;
    const auto at = static_cast<std::size_t>(hit - packet.begin()) + name.size();
    from = hit + static_cast<std::ptrdiff_t>(name.size());
    // A name that goes on (tiff:OrientationX) or the closing tag is not the value.
    if (hit != packet.begin() && *(hit - 1) == '/') continue;
    const auto value = value_after(packet, at);
    if (!value) continue;
    auto [begin, end] = *value;
    while (begin < end && is_space(packet[begin])) ++begin;
    while (end > begin && is_space(packet[end - 1])) --end;
    // Only a value the orientation can have, one digit, so the packet keeps its length.
    if (end - begin != 1 || packet[begin] < '1' || packet[begin] > '8') continue;
    packet[begin] = '1';
  }
}

std::optional<MetadataBlock> iptc_resources(std::span<const std::uint8_t> resources) {
  std::size_t at = 0;
  while (at + 12 <= resources.size()) {
    if (std::memcmp(resources.data() + at, "8BIM", 4) != 0) return std::nullopt;
    const auto id = static_cast<std::uint16_t>((resources[at + 4] << 8) | resources[at + 5]);
    // A Pascal name, padded so that its length byte and text take an even number of bytes.
    const std::size_t name = resources[at + 6];
    const std::size_t size_at = at + 6 + ((name + 2) & ~std::size_t{1});
    if (size_at + 4 > resources.size()) return std::nullopt;
    const std::size_t size = be32(resources, size_at);
    const std::size_t data_at = size_at + 4;
    if (size > resources.size() - data_at) return std::nullopt;
    if (id == kIptcResource) {
      if (size == 0) return std::nullopt;
      return iptc_resource_of(resources.subspan(data_at, size));
    }
    at = data_at + size + (size & 1);
  }
  return std::nullopt;
}

MetadataBlock iptc_resource_of(std::span<const std::uint8_t> record) {
  MetadataBlock out = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};  // the id, an empty name, padded
  const auto size = static_cast<std::uint32_t>(record.size());
  for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(size >> shift));
  out.insert(out.end(), record.begin(), record.end());
  if (record.size() % 2 != 0) out.push_back(0);
  return out;
}

}  // namespace lumeno::image
