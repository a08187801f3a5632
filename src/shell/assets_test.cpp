// Tests of serving the embedded web UI: lookup order and fallback, brotli decoding and its
// failures, and MIME types.
#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumeno::shell {
namespace {

// These tests build small in-memory asset tables and check what lookup_asset, brotli_decompress
// and mime_type_for return for them. Texts are compressed here with the real brotli encoder, put
// into an AssetTableFixture and read back through the production decoder, so a served result
// covers key search, fallback and decoding together. A fixture must outlive the tables taken from
// it, since their entries view strings and bytes that it owns. Failure cases pass damaged or
// oversized streams and check the error text.
std::vector<unsigned char> compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<unsigned char> out(size);
  const bool ok =
      BrotliEncoderCompress(/*quality=*/5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                            reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                            out.data()) == BROTLI_TRUE;
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

// A table laid out the way the generator emits it: keys sorted in byte order, bytes
// brotli-compressed.
class AssetTableFixture {
 public:
  // The key and bytes go into the deques first, because the entry must view the stored copies and
  // not the parameters, which end with this call. Sorting again after every add lets tests add
  // keys in any order while the binary search in lookup_asset still holds.
  AssetTableFixture& add(std::string key, std::vector<unsigned char> brotli) {
    keys_.push_back(std::move(key));
    blobs_.push_back(std::move(brotli));
    entries_.push_back({keys_.back(), blobs_.back()});
    std::ranges::sort(entries_, {}, &EmbeddedAsset::key);
    return *this;
  }
  AssetTableFixture& add_text(std::string key, std::string_view text) {
    return add(std::move(key), compress(text));
  }
  AssetTable table() const { return entries_; }

 private:
  std::deque<std::string> keys_;  // deques keep the viewed strings and bytes in place
  std::deque<std::vector<unsigned char>> blobs_;
  // Sorted by key after each add. The entries point into this object's own deques, so a copied
  // fixture would still view the original's data; web_ui returns its local by move or elision,
  // never by copy.
  std::vector<EmbeddedAsset> entries_;
};

constexpr std::string_view kIndex = "<!doctype html><title>Lumeno</title>";
constexpr std::string_view kScript = "export const answer = 42;\n";

AssetTableFixture web_ui() {
  AssetTableFixture f;
  f.add_text("/index.html", kIndex)
      .add_text("/assets/index-D6BcGKXv.js", kScript)
      .add_text("/assets/index-Bq1x.css", "body{margin:0}")
      .add_text("/about.html", "about page")
      .add_text("/docs/index.html", "docs page")
      .add_text("/brand/logo.svg", "<svg/>")
      .add_text("/fonts/inter.woff2", "wOF2");
  return f;
}

// The request is cut at '?' or '#' and given a leading slash before the search. For example
// "/docs?page=2" becomes "/docs", misses as "/docs" and "/docs.html", then hits
// "/docs/index.html"; "/assets" misses all three of its own forms and ends at "/index.html".
TEST(AssetLookup, ServesFileThenHtmlThenFolderIndexThenEntryPage) {
  const auto fixture = web_ui();
  struct Case {
    std::string_view request, key;
  };
  for (const Case& c : {
           Case{"/photos", "/index.html"},
           Case{"/albums/42/photos", "/index.html"},
           Case{"/", "/index.html"},
           Case{"", "/index.html"},
           Case{"/index.html", "/index.html"},
           Case{"/assets/index-D6BcGKXv.js", "/assets/index-D6BcGKXv.js"},
           Case{"assets/index-D6BcGKXv.js", "/assets/index-D6BcGKXv.js"},
           Case{"/assets/index-D6BcGKXv.js?v=3#top", "/assets/index-D6BcGKXv.js"},
           Case{"/about", "/about.html"},
           Case{"/about#team", "/about.html"},
           Case{"/docs", "/docs/index.html"},
           Case{"/docs/", "/docs/index.html"},
           Case{"/docs?page=2", "/docs/index.html"},
           Case{"/photos/", "/index.html"},
           Case{"/assets", "/index.html"},
       }) {
    const auto served = lookup_asset(fixture.table(), c.request);
    // The assertion has to come before served is dereferenced, and error() is evaluated only when
    // it fails, as a result holding a value has no error to read.
    ASSERT_TRUE(served.has_value()) << c.request << ": " << served.error();
    EXPECT_EQ(served->key, c.key) << c.request;
  }
}

TEST(AssetLookup, DecodesBytesAndNamesTheType) {
  const auto fixture = web_ui();
  const auto script = lookup_asset(fixture.table(), "/assets/index-D6BcGKXv.js");
  ASSERT_TRUE(script.has_value()) << script.error();
  EXPECT_EQ(script->bytes, kScript);
  EXPECT_EQ(script->mime, "text/javascript");

  // No key matches "/photos", so the type comes from the key that answered, "/index.html", and not
  // from the request, which has no extension.
  const auto route = lookup_asset(fixture.table(), "/photos");
  ASSERT_TRUE(route.has_value()) << route.error();
  EXPECT_EQ(route->bytes, kIndex);
  EXPECT_EQ(route->mime, "text/html");
}

// Binary search over a table with many neighbouring keys finds each one, and nothing in between.
TEST(AssetLookup, FindsEveryKeyOfALargerTable) {
  AssetTableFixture fixture;
  std::vector<std::string> keys;
  for (int i = 0; i < 64; ++i) keys.push_back(fmt::format("/assets/chunk-{:03}.js", i));
  // A key that is a prefix of its neighbours sorts before them, and "/assets/chunk-000.js.map"
  // lands right after "/assets/chunk-000.js". Both would expose a search that accepts prefixes.
  keys.emplace_back("/assets/chunk-");
  keys.emplace_back("/assets/chunk-000.js.map");
  // Each file's content is its own key, so bytes taken from a neighbouring entry would show up
  // below.
  for (const auto& key : keys) fixture.add_text(key, key);
  fixture.add_text("/index.html", kIndex);

  for (const auto& key : keys) {
    const auto served = lookup_asset(fixture.table(), key);
    ASSERT_TRUE(served.has_value()) << key;
    EXPECT_EQ(served->key, key);
    EXPECT_EQ(served->bytes, key);
  }
  // Both "/assets/chunk-0" and "/assets/chunk-0.html" sort between "/assets/chunk-" and
  // "/assets/chunk-000.js", so the search stops beside real keys and must still reject them.
  EXPECT_EQ(lookup_asset(fixture.table(), "/assets/chunk-0")->key, "/index.html");
}

TEST(AssetLookup, FailsWithoutEntryPage) {
  AssetTableFixture fixture;
  fixture.add_text("/assets/a.js", kScript);
  const auto served = lookup_asset(fixture.table(), "/x");
  ASSERT_FALSE(served.has_value());
  EXPECT_EQ(served.error(), "asset not found: /x");

  // With an empty table the search ends at once for every candidate, and the error names the
  // request.
  EXPECT_EQ(lookup_asset(AssetTable{}, "/index.html").error(), "asset not found: /index.html");
}

TEST(AssetLookup, ReportsCorruptDataOfTheKeyThatAnswered) {
  // Half of a valid stream makes the decoder ask for more input after everything was given, which
  // is reported as an error.
  auto truncated = compress(std::string(10000, 'x') + std::string(kScript));
  truncated.resize(truncated.size() / 2);
  auto trailing = compress(kScript);
  // One byte after a complete stream: decoding succeeds but input is left over, and that alone
  // must refuse the asset.
  trailing.push_back(0x00);

  struct Case {
    std::string_view name;
    std::vector<unsigned char> data;
  };
  for (const Case& c : {
           Case{"garbage", {0xff, 0xff, 0xff, 0xff, 0x00, 0x12}},
           Case{"truncated", truncated},
           Case{"trailing bytes", trailing},
           Case{"empty", {}},
       }) {
    AssetTableFixture fixture;
    // The intact entry page is present on purpose: a key that exists but cannot be decoded must
    // fail rather than fall through to "/index.html".
    fixture.add_text("/index.html", kIndex).add("/assets/broken.js", c.data);
    const auto served = lookup_asset(fixture.table(), "/assets/broken.js");
    ASSERT_FALSE(served.has_value()) << c.name;
    EXPECT_TRUE(served.error().starts_with("cannot decode asset /assets/broken.js: "))
        << served.error();
    // A longer message than the bare prefix proves that a reason follows it.
    EXPECT_GT(served.error().size(),
              std::string_view{"cannot decode asset /assets/broken.js: "}.size());
  }
}

TEST(AssetBrotli, DecodesEmptyAndLargeOutputs) {
  // Empty text still compresses to a stream of at least one byte, unlike the zero-byte input in
  // the corrupt cases, which is an error.
  const auto empty = brotli_decompress(compress(""));
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_EQ(*empty, "");

  // Several MiB from a few bytes: the output buffer has to grow many times.
  std::string large;
  // The numbers repeat every 977 lines, which keeps the text compressible while misplaced output
  // would still differ.
  for (int i = 0; large.size() < (std::size_t{5} << 20); ++i)
    large += fmt::format("line {}\n", i % 977);
  const auto decoded = brotli_decompress(compress(large));
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(*decoded, large);
}

TEST(AssetBrotli, RefusesOutputBeyondTheCap) {
  // 257 MiB of zeros compressed in slices, so the test itself never holds the plain data.
  std::unique_ptr<BrotliEncoderState, void (*)(BrotliEncoderState*)> encoder{
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), BrotliEncoderDestroyInstance};
  ASSERT_TRUE(encoder);
  // The encoder takes parameters only before its first compress call.
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, 1);
  const std::vector<std::uint8_t> zeros(std::size_t{1} << 20, 0);
  std::vector<unsigned char> bomb;
  // With no output buffer given, the encoder keeps its output inside until BrotliEncoderTakeOutput
  // hands it over. That pointer is valid only until the next encoder call, so the bytes are copied
  // at once. The loop runs until the input is used up and nothing is pending. A failed ASSERT_TRUE
  // here leaves only the lambda, not the test.
  auto feed = [&](BrotliEncoderOperation op, std::size_t available_in,
                  const std::uint8_t* next_in) {
    do {
      std::size_t available_out = 0;
      ASSERT_TRUE(BrotliEncoderCompressStream(encoder.get(), op, &available_in, &next_in,
                                              &available_out, nullptr, nullptr));
      std::size_t size = 0;
      const std::uint8_t* out = BrotliEncoderTakeOutput(encoder.get(), &size);
      bomb.insert(bomb.end(), out, out + size);
    } while (available_in > 0 || BrotliEncoderHasMoreOutput(encoder.get()));
  };
  // 257 slices of 1 MiB pass the 256 MiB cap by one slice; the same zeros serve each time, as feed
  // advances its own copies of the pointer and length.
  for (int i = 0; i < 257; ++i) feed(BROTLI_OPERATION_PROCESS, zeros.size(), zeros.data());
  feed(BROTLI_OPERATION_FINISH, 0, nullptr);
  ASSERT_TRUE(BrotliEncoderIsFinished(encoder.get()));

  const auto decoded = brotli_decompress(bomb);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error(), "larger than 256 MiB when decoded");
}

// Only the text after the last dot counts: "index.js.map" is looked up as "map" and
// "archive.tar.gz" as "gz", which has no entry. "/trailing." gives an empty extension and also
// gets the default.
TEST(AssetMime, ChoosesByExtensionIgnoringCase) {
  struct Case {
    std::string_view key, mime;
  };
  for (const Case& c : {
           Case{"/index.html", "text/html"},
           Case{"/INDEX.HTML", "text/html"},
           Case{"/assets/index-D6BcGKXv.js", "text/javascript"},
           Case{"/assets/worker.mjs", "text/javascript"},
           Case{"/assets/index.css", "text/css"},
           Case{"/manifest.json", "application/json"},
           Case{"/assets/index.js.map", "application/json"},
           Case{"/brand/logo.png", "image/png"},
           Case{"/marketing/hero.jpg", "image/jpeg"},
           Case{"/marketing/hero.JPEG", "image/jpeg"},
           Case{"/brand/mark.svg", "image/svg+xml"},
           Case{"/a.gif", "image/gif"},
           Case{"/a.webp", "image/webp"},
           Case{"/favicon.ico", "image/x-icon"},
           Case{"/fonts/inter.woff2", "font/woff2"},
           Case{"/fonts/inter.woff", "font/woff"},
           Case{"/robots.txt", "text/plain"},
           Case{"/assets/codec.wasm", "application/wasm"},
           Case{"/LICENSE", "application/octet-stream"},
           Case{"/v1.2/readme", "application/octet-stream"},
           Case{"/archive.tar.gz", "application/octet-stream"},
           Case{"/trailing.", "application/octet-stream"},
       }) {
    EXPECT_EQ(mime_type_for(c.key), c.mime) << c.key;
  }
}

}  // namespace
}  // namespace lumeno::shell
