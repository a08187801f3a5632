// What one fuzz input exercises, shared by the libFuzzer targets beside this file and the unit
// test that replays every saved crash input under regressions/ (decode-*, exif-*, args-*, icc-*,
// raw-*).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "bridge/args.hpp"
#include "common/unique_fd.hpp"
#include "image/colour.hpp"
#include "image/decode.hpp"
#include "image/exif.hpp"
#include "image/image.hpp"
#include "image/jpeg_encode.hpp"
#include "image/upright.hpp"
#include "sync/transform/transform_args.hpp"

namespace lumeno::sync::fuzz {

// Pulling rows costs time linear in the declared size; beyond this only the header path runs,
// which is where hostile sizes are refused anyway.
inline constexpr std::uint64_t kMaxFuzzPixels = 1u << 22;

// Byte 0 picks the file's extension (and so the HEIF path or the signature fallback); the rest is
// the file. Decodes it whole, then resamples, flattens and encodes small results; then decodes it
// again straight into the encoder.
inline void decode_one(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  static constexpr const char* kExtensions[] = {"jpg", "png", "gif", "webp", "tif", "heic"};
  const auto* ext = kExtensions[data[0] % std::size(kExtensions)];
  const auto path = (std::filesystem::temp_directory_path() /
                     ("lumeno-fuzz-" + std::to_string(::getpid()) + "." + ext))
                        .string();
  if (const FilePtr f{std::fopen(path.c_str(), "wb")}) {
    std::fwrite(data.data() + 1, 1, data.size() - 1, f.get());
  }
  struct Remove {
    const std::string& path;
    ~Remove() { std::remove(path.c_str()); }
  } remove_after{path};
  const auto format = *image::source_format(path);
  (void)image::read_header_size(path, format);
  auto src = image::decode_for_transform(path, format);
  if (!src || std::uint64_t{src->width} * src->height > kMaxFuzzPixels) return;
  auto whole = src->read_all();
  if (!whole) return;
  const auto upright = image::apply_orientation(std::move(*whole), src->orientation);
  const auto [w, h] = image::fit_within(upright.width, upright.height, 17);
  auto small = image::resize_lanczos3(upright, w, h);
  image::convert_to_srgb(small, src->icc);
  const std::span<const std::uint8_t> exif =
      src->exif ? std::span<const std::uint8_t>(*src->exif) : std::span<const std::uint8_t>();
  (void)image::encode_jpeg_with_exif(image::flatten_on_white(small), 50, exif);
  // Once more as a copy at its own size, encoded as it is decoded, a batch of rows at a time.
  auto again = image::decode_for_transform(path, format);
  if (!again) return;
  (void)image::encode_upright_jpeg(*again, 50, {});
}

// The EXIF reader and normaliser on any block; the result must keep its invariants.
inline void exif_one(std::span<const std::uint8_t> data) {
  if (const auto t = image::exif_date_time_original(data)) {
    const bool in_range =
        t->year >= 1 && t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= 31 &&
        t->hour >= 0 && t->hour <= 23 && t->minute >= 0 && t->minute <= 59 && t->second >= 0 &&
        t->second <= 59 && t->millisecond >= 0 && t->millisecond <= 999 &&
        (!t->offset_minutes ||
         (*t->offset_minutes >= -14 * 60 - 59 && *t->offset_minutes <= 14 * 60 + 59));
    if (!in_range) __builtin_trap();
  }
  std::vector<std::uint8_t> block(data.begin(), data.end());
  const auto before = image::exif_orientation(block);
  image::normalise_exif(block);
  if (block.size() != data.size() && block.size() + 6 != data.size()) __builtin_trap();
  if (before && image::exif_orientation(block) != 1) __builtin_trap();
}

// Any bytes as a RAW file (a RAW build): the preview or the demosaic, at half size where it
// can, and its rows pulled when they are few.
inline void raw_one(std::span<const std::uint8_t> data) {
  if (!image::kRawBuild) return;
  const auto path = (std::filesystem::temp_directory_path() /
                     ("lumeno-fuzz-" + std::to_string(::getpid()) + ".dng"))
                        .string();
  if (const FilePtr f{std::fopen(path.c_str(), "wb")}) {
    std::fwrite(data.data(), 1, data.size(), f.get());
  }
  struct Remove {
    const std::string& path;
    ~Remove() { std::remove(path.c_str()); }
  } remove_after{path};
  auto src = image::decode_beyond_cap_within(path, image::SourceFormat::kRaw, 16);
  if (!src || std::uint64_t{src->width} * src->height > kMaxFuzzPixels) return;
  (void)src->read_all();
}

// Any bytes as an embedded colour profile: read, tried and applied to a few pixels of every value.
inline void icc_one(std::span<const std::uint8_t> data) {
  (void)image::converts_colour(data);
  image::RgbaImage pixels(64, 16);
  for (std::size_t i = 0; i < pixels.pixels.size(); ++i) {
    pixels.pixels[i] = static_cast<std::uint8_t>(i * 7);
  }
  image::convert_to_srgb(pixels, data);
}

// Any JSON text as the arguments of "upload_transform_file".
inline void args_one(std::span<const std::uint8_t> data) {
  const std::string text(data.begin(), data.end());
  auto json = bridge::Json::parse(text, nullptr, false);
  if (json.is_discarded()) return;
  const auto args = bridge::Args::from_json("upload_transform_file", std::move(json));
  (void)transform_args_from(args);
  (void)transform_args_from(bridge::Args::from_bytes("upload_transform_file"));
}

}  // namespace lumeno::sync::fuzz
