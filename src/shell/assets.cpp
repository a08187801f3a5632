// Serving the embedded web UI: request path to table key (with the single-page fallback), brotli
// decoding of the stored bytes and the MIME type by extension. The only file that decodes brotli.
#include "shell/assets.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace lumeno::shell {
namespace {

// Far above the largest file of the web UI; a stored "decompression bomb" is refused instead.
constexpr std::size_t kMaxDecodedBytes = std::size_t{256} << 20;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// Decodes without keeping the output, so a bomb costs decoding time but never memory beyond the
// decoder's own window; the real decoding then writes once into a buffer of the exact size.
[[nodiscard]] std::expected<std::size_t, std::string> measure_decoded_size(
    std::span<const unsigned char> data) {
  Decoder decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
  if (!decoder) return std::unexpected(std::string{"out of memory"});
  std::size_t available_in = data.size();
  const std::uint8_t* next_in = data.data();
  std::size_t total = 0;
  for (;;) {
    std::size_t available_out = 0;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get()) == BROTLI_TRUE) {
      std::size_t size = 0;
      BrotliDecoderTakeOutput(decoder.get(), &size);
      total += size;
      if (total > kMaxDecodedBytes) {
        return std::unexpected(
            fmt::format("larger than {} MiB when decoded", kMaxDecodedBytes >> 20));
      }
    }
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0)
          return std::unexpected(std::string{"data after the end of the stream"});
        return total;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input was given at once, so the stream ends early.
        return std::unexpected(std::string{"truncated data"});
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::unexpected(
            std::string{BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))});
    }
  }
}

const EmbeddedAsset* find_key(AssetTable table, std::string_view key) {
  // string_view compares like memcmp, the same byte order the generator sorted the table in.
  const auto it = std::ranges::lower_bound(table, key, {}, &EmbeddedAsset::key);
  return it != table.end() && it->key == key ? &*it : nullptr;
}

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::expected<std::string, std::string> brotli_decompress(std::span<const unsigned char> data) {
  const auto size = measure_decoded_size(data);
  if (!size) return std::unexpected(size.error());
  std::string out(*size, '\0');
  std::size_t written = out.size();
  if (BrotliDecoderDecompress(data.size(), data.data(), &written,
                              reinterpret_cast<std::uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      written != out.size()) {
    return std::unexpected(std::string{"decoded size changed between passes"});
  }
  return out;
}

std::expected<ServedAsset, std::string> lookup_asset(AssetTable table, std::string_view path) {
  // The query and fragment never name a file.
  std::string base{path.substr(0, std::min(path.find_first_of("?#"), path.size()))};
  if (!base.starts_with('/')) base.insert(0, 1, '/');

  // A folder path ("/", "/photos/") has no ".html" sibling and must not become "//index.html".
  std::array<std::string, 4> candidates;
  std::size_t count = 0;
  candidates[count++] = base;
  if (base.ends_with('/')) {
    candidates[count++] = base + "index.html";
  } else {
    candidates[count++] = base + ".html";
    candidates[count++] = base + "/index.html";
  }
  candidates[count++] = "/index.html";

  for (std::size_t i = 0; i < count; ++i) {
    const EmbeddedAsset* asset = find_key(table, candidates[i]);
    if (asset == nullptr) continue;
    auto bytes = brotli_decompress(asset->brotli);
    if (!bytes)
      return std::unexpected(fmt::format("cannot decode asset {}: {}", asset->key, bytes.error()));
    return ServedAsset{std::string{asset->key}, std::move(*bytes), mime_type_for(asset->key)};
  }
  return std::unexpected(fmt::format("asset not found: {}", path));
}

std::string_view mime_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes = {{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"svg", "image/svg+xml"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
  }};
  constexpr std::string_view kDefault = "application/octet-stream";

  // Only the last path segment has an extension: "/v1.2/readme" has none.
  const auto name = key.substr(key.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return kDefault;
  std::string ext;
  for (char c : name.substr(dot + 1)) ext += ascii_lower(c);
  const auto it = std::ranges::find(kTypes, std::string_view{ext},
                                    &std::pair<std::string_view, std::string_view>::first);
  return it != kTypes.end() ? it->second : kDefault;
}

}  // namespace lumeno::shell
