// Benchmark driver for the transform: "gen DIR" writes camera-like inputs with the codec
// libraries, "run PATH EDGE QUALITY CACHE" runs one transform_file job and prints its result.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>

#include "common/unique_fd.hpp"
#include "sync/transform/transform.hpp"

namespace {

// Deterministic pseudo-random noise per pixel.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  // Multiplication binds tighter than XOR, so x, y and c are each scaled first and then mixed.
  // Unsigned arithmetic wraps, so overflow is well defined. The constant added to y makes the
  // pixel at 0, 0 start from a nonzero value.
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Camera-like content: soft gradients, a few objects with edges, fine texture and sensor noise,
// so JPEG sizes land where real photos do (about 3-4 bits per pixel at q92).
std::vector<std::uint8_t> camera_like(std::uint32_t w, std::uint32_t h, bool alpha) {
  const std::uint32_t ch = alpha ? 4 : 3;
  // Widening w first makes the whole product a size_t; 8000 x 6000 with three channels needs
  // 144,000,000 bytes.
  std::vector<std::uint8_t> px(std::size_t{w} * h * ch);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // u and v run from 0 up to just below 1, so gradient and disc scale with the image. The
      // texture below uses raw x and y instead and keeps its period in pixels, about 30 across for
      // the 0.21 term.
      const double u = double(x) / w, v = double(y) / h;
      const double sky = 0.5 + 0.4 * std::sin(3.1 * u + 1.3 * v);
      // The distance is taken in scaled coordinates, so the disc is an ellipse unless the image is
      // square: at 6000 x 4000 its radii are 1080 and 720 pixels.
      const double disc = std::hypot(u - 0.6, v - 0.55) < 0.18 ? 0.35 : 0.0;
      const double texture =
          0.08 * std::sin(x * 0.21) * std::sin(y * 0.17) + 0.05 * std::sin((x + 2 * y) * 0.043);
      std::uint8_t* p = &px[(std::size_t{y} * w + x) * ch];
      for (std::uint32_t c = 0; c < 3; ++c) {
        const double tint = c == 0 ? 1.0 : c == 1 ? 0.85 : 0.7;
        // The remainder 0 to 24 must become a signed int before 12 is subtracted, or small values
        // would wrap. The result is at most 12 levels of 255 either way.
        const double noise = (static_cast<int>(hash(x, y, c) % 25) - 12) / 255.0;
        const double val = (sky * tint + disc * (c == 2 ? -0.3 : 0.4) + texture + noise) * 255;
        // The sum can leave the range, and converting an out-of-range double to eight bits is
        // undefined, so the clamp has to come before the cast.
        p[c] = static_cast<std::uint8_t>(std::clamp(val, 0.0, 255.0));
      }
      // Alpha is opaque up to u = 0.2 and then falls linearly: at width 4000 it is 255 through x =
      // 800 and 51 at the right edge.
      if (alpha) p[3] = static_cast<std::uint8_t>(std::clamp(255.0 * (1.2 - u), 0.0, 255.0));
    }
  }
  return px;
}

void write_jpeg(const std::string& path, std::uint32_t w, std::uint32_t h, int quality) {
  const auto px = camera_like(w, h, false);
  const lumeno::FilePtr f(std::fopen(path.c_str(), "wb"));
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  // The error manager must be in place before jpeg_create_compress, which already reports its own
  // failures through it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f.get());
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  // jpeg_set_defaults chooses its settings from the input colour space, so this comes before it;
  // the quality call comes after it because the defaults would overwrite the tables.
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);  // 4:2:0
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg advances next_scanline itself as it accepts rows, so the loop needs no counter of its
  // own.
  while (cinfo.next_scanline < h) {
    JSAMPROW row[1] = {const_cast<std::uint8_t*>(&px[std::size_t{cinfo.next_scanline} * w * 3])};
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  // Finishing writes the buffered data and the end marker, so it must run while f is still open; f
  // closes when the function returns.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

void write_png(const std::string& path, std::uint32_t w, std::uint32_t h) {
  const auto px = camera_like(w, h, true);
  const lumeno::FilePtr f(std::fopen(path.c_str(), "wb"));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f.get());
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Without interlacing one pass is enough, with rows handed over from top to bottom, four bytes
  // per pixel as camera_like lays them out.
  for (std::uint32_t y = 0; y < h; ++y) {
    png_write_row(png, const_cast<std::uint8_t*>(&px[std::size_t{y} * w * 4]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

bool write_heic(const std::string& path, std::uint32_t w, std::uint32_t h) {
  // Tested before any pixels are made, so a libheif without an HEVC encoder costs no time and
  // leaves no file behind.
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) return false;
  const auto px = camera_like(w, h, false);
  heif_context* ctx = heif_context_alloc();
  heif_encoder* enc = nullptr;
  heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc);
  heif_encoder_set_lossy_quality(enc, 85);
  heif_image* img = nullptr;
  heif_image_create(int(w), int(h), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
  heif_image_add_plane(img, heif_channel_interleaved, int(w), int(h), 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
  for (std::uint32_t y = 0; y < h; ++y) {
    // libheif may pad its rows, so stride can be larger than w * 3. Copying row by row keeps the
    // image from shearing.
    std::memcpy(plane + std::size_t(stride) * y, &px[std::size_t{y} * w * 3], std::size_t{w} * 3);
  }
  heif_context_encode_image(ctx, img, enc, nullptr, nullptr);
  heif_context_write_to_file(ctx, path.c_str());
  heif_image_release(img);
  heif_encoder_release(enc);
  heif_context_free(ctx);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "gen" && argc == 3) {
    const std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    // Existence is the only test, so a repeated gen fills gaps only. After a change to camera_like
    // the old files must be deleted to be made again.
    const auto need = [&](const char* name) { return !std::filesystem::exists(dir / name); };
    if (need("cam24.jpg")) write_jpeg((dir / "cam24.jpg").string(), 6000, 4000, 92);
    if (need("cam48.jpg")) write_jpeg((dir / "cam48.jpg").string(), 8000, 6000, 92);
    if (need("alpha12.png")) write_png((dir / "alpha12.png").string(), 4000, 3000);
    // write_heic runs only when the file is missing. Its false result is just a notice: gen still
    // exits with 0 and the other inputs remain usable.
    if (need("photo12.heic") && !write_heic((dir / "photo12.heic").string(), 4000, 3000)) {
      std::fprintf(stderr, "no HEVC encoder: no HEIC input\n");
    }
    return 0;
  }
  if (mode == "run" && argc == 6) {
    lumeno::sync::TransformArgs args;
    args.path = argv[2];
    args.max_edge = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    args.quality = static_cast<std::uint8_t>(std::strtoul(argv[4], nullptr, 10));
    const auto r = lumeno::sync::transform_file(args, argv[5]);
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    // Only the JSON result goes to stdout; errors go to stderr with exit code 1, and wrong usage
    // exits with 2.
    std::printf("%s\n", lumeno::sync::to_json(*r).dump().c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: transform_bench gen DIR | run PATH EDGE QUALITY CACHE_DIR\n");
  return 2;
}
