// Benchmark driver for the transform: "gen DIR" writes camera-like inputs with the codec
// libraries, "run PATH EDGE QUALITY CACHE" runs one transform_file job and prints its result,
// "delta-e A B" compares two pictures of one size in CIELAB (CIEDE2000: mean, 99th percentile and
// largest).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "common/unique_fd.hpp"
#include "image/colour.hpp"
#include "image/decode.hpp"
#include "image/format.hpp"
#include "sync/transform/transform.hpp"

namespace {

// Deterministic pseudo-random noise per pixel.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  // The multiplications wrap modulo 2^32, which is well defined for unsigned values. No state is
  // kept between calls, so the same x, y and c give the same value in each run and rows can be
  // made in any order.
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
  // The low bits of a product depend only on the low bits of its factors, so the shifts fold the
  // high bits down before and after the next multiplication.
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Camera-like content: soft gradients, a few objects with edges, fine texture and sensor noise,
// so JPEG sizes land where real photos do (about 3-4 bits per pixel at q92). One row at a time,
// so that a 200 MP input never lies in memory.
void camera_row(std::uint32_t w, std::uint32_t h, std::uint32_t y, bool alpha, std::uint8_t* out) {
  const std::uint32_t ch = alpha ? 4 : 3;
  for (std::uint32_t x = 0; x < w; ++x) {
    // u and v run from 0 to just under 1, so gradient and disc scale with the picture. The texture
    // below uses raw pixel coordinates instead, so its detail keeps its size in pixels at any
    // resolution.
    const double u = double(x) / w, v = double(y) / h;
    const double sky = 0.5 + 0.4 * std::sin(3.1 * u + 1.3 * v);
    // The distance is taken in relative coordinates, so the disc is an ellipse unless the picture
    // is square: at 6000 x 4000 its half-axes are 1080 and 720 pixels.
    const double disc = std::hypot(u - 0.6, v - 0.55) < 0.18 ? 0.35 : 0.0;
    const double texture =
        0.08 * std::sin(x * 0.21) * std::sin(y * 0.17) + 0.05 * std::sin((x + 2 * y) * 0.043);
    std::uint8_t* p = &out[std::size_t{x} * ch];
    for (std::uint32_t c = 0; c < 3; ++c) {
      const double tint = c == 0 ? 1.0 : c == 1 ? 0.85 : 0.7;
      // The remainder is 0 to 24, so the noise spans -12 to +12 levels of 255. The cast to int
      // must come before the subtraction: an unsigned 3 - 12 would wrap to a huge number.
      const double noise = (static_cast<int>(hash(x, y, c) % 25) - 12) / 255.0;
      // Inside the disc, red and green rise by 0.35 * 0.4 = 0.14 and blue falls by 0.105, which
      // gives its edge a change of hue as well as of brightness.
      const double val = (sky * tint + disc * (c == 2 ? -0.3 : 0.4) + texture + noise) * 255;
      // The sum can leave the byte range (bright sky inside the disc passes 1.0), and converting
      // an out-of-range double to an integer is undefined, so the clamp has to precede the cast.
      p[c] = static_cast<std::uint8_t>(std::clamp(val, 0.0, 255.0));
    }
    // Alpha is full over the left fifth, where 1.2 - u is at least 1, then falls evenly to about
    // 51 at the right edge. It never reaches 0, so no pixel is fully transparent.
    if (alpha) p[3] = static_cast<std::uint8_t>(std::clamp(255.0 * (1.2 - u), 0.0, 255.0));
  }
}

// Holds the whole picture for encoders that are fed from one buffer: 4000 x 3000 with alpha takes
// 48 MB. Widening to size_t before multiplying keeps sizes and row offsets from wrapping at 32
// bits.
std::vector<std::uint8_t> camera_like(std::uint32_t w, std::uint32_t h, bool alpha) {
  const std::uint32_t ch = alpha ? 4 : 3;
  std::vector<std::uint8_t> px(std::size_t{w} * h * ch);
  for (std::uint32_t y = 0; y < h; ++y) camera_row(w, h, y, alpha, &px[std::size_t{y} * w * ch]);
  return px;
}

// Takes ownership of the profile and closes it, so the caller must not use the handle afterwards.
std::vector<std::uint8_t> profile_bytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // With a null buffer the call only reports the size needed; the second call fills a buffer of
  // exactly that size.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> out(size);
  cmsSaveProfileToMem(profile, out.data(), &size);
  cmsCloseProfile(profile);
  return out;
}

// Adobe RGB (1998): its primaries, D65 white, gamma 563/256.
std::vector<std::uint8_t> wide_gamut_profile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  // All three channels point at one curve, so it is freed once, and only after the profile has
  // been built and serialised.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  auto out = profile_bytes(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  return out;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  const lumeno::FilePtr f(std::fopen(path.c_str(), "wb"));
  std::fwrite(bytes.data(), 1, bytes.size(), f.get());
}

void write_jpeg(const std::string& path, std::uint32_t w, std::uint32_t h, int quality,
                const std::vector<std::uint8_t>* icc = nullptr, std::uint8_t orientation = 0) {
  std::vector<std::uint8_t> row(std::size_t{w} * 3);
  const lumeno::FilePtr f(std::fopen(path.c_str(), "wb"));
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  // The error handler must be in place before jpeg_create_compress, which already reports through
  // it. The standard handler ends the process on a fatal error, so no error checks follow the
  // calls below.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  // The library writes to this handle but does not close it. The file must stay open until
  // jpeg_finish_compress has flushed the last bytes, which the scope of f ensures.
  jpeg_stdio_dest(&cinfo, f.get());
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also install quantisation
  // tables of their own, so the quality has to be set after them.
  jpeg_set_defaults(&cinfo);  // 4:2:0
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Extra markers may only be written between this call and the first scanline, so the EXIF and
  // ICC segments come before the loop, with EXIF first.
  jpeg_start_compress(&cinfo, TRUE);
  if (orientation != 0) {
    // A little-endian TIFF header with one directory of one entry: Orientation (SHORT).
    const std::uint8_t exif[] = {'E', 'x', 'i',         'f', 0, 0,    'I', 'I', 42, 0, 8,
                                 0,   0,   0,           1,   0, 0x12, 1,   3,   0,  1, 0,
                                 0,   0,   orientation, 0,   0, 0,    0,   0,   0,  0};
    // Offsets in the EXIF block count from the first 'I', after the six-byte "Exif" prefix, so the
    // 8 points just past the TIFF header. The value is left-aligned in a four-byte field:
    // orientation 6 is stored as 6, 0, 0, 0.
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
  }
  if (icc != nullptr) jpeg_write_icc_profile(&cinfo, icc->data(), unsigned(icc->size()));
  // jpeg_write_scanlines advances next_scanline, so it serves as the loop counter and the row
  // number at once, and the single row buffer is refilled each time.
  while (cinfo.next_scanline < h) {
    camera_row(w, h, cinfo.next_scanline, false, row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

// A 24 MP DNG of the camera-like picture: a 16-bit RGGB mosaic of linear light, uncompressed, with
// the colour matrix of linear sRGB (as the unit tests' fixture, at camera size).
void write_dng(const std::string& path, std::uint32_t w, std::uint32_t h) {
  // The tags that describe the layout must be set before the first scanline is written, because
  // libtiff lays out its strips from them.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  TIFFSetField(tif, TIFFTAG_MAKE, "Lumeno");
  TIFFSetField(tif, TIFFTAG_MODEL, "Bench Camera");
  const std::uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Lumeno Bench Camera");
  const std::uint16_t repeat[2] = {2, 2};
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
  const std::uint8_t pattern[4] = {0, 1, 1, 2};
  // Tags of variable length take a count before the pointer, as here; those of fixed length, such
  // as the DNG version and the repeat dimensions, take the pointer alone.
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
  const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f,
                           0.0415f, 0.0557f,  -0.2040f, 1.0570f};
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  // Equal values say that neutral grey has the same level in all three channels, which holds for
  // this mosaic because no camera tint is applied to the samples.
  const float neutral[3] = {1, 1, 1};
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  const std::uint32_t white = 65535;
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  std::vector<std::uint8_t> rgb(std::size_t{w} * 3);
  std::vector<std::uint16_t> row(w);
  for (std::uint32_t y = 0; y < h; ++y) {
    camera_row(w, h, y, false, rgb.data());
    for (std::uint32_t x = 0; x < w; ++x) {
      // Each site keeps one channel of the RGB row: even row and column take offset 0 (red), mixed
      // parity takes 1 (green), odd row and column take 2 (blue). This must agree with the pattern
      // tag above, or the colours come out swapped.
      const double v = rgb[std::size_t{x} * 3 + (y % 2) + (x % 2)] / 255.0;
      // Undoes the sRGB curve, since raw samples are linear in light. A byte of 128 is v = 0.502,
      // which becomes about 0.216 and is stored as about 14146.
      const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      // The added 0.5 rounds to nearest. Full scale gives 65535.5, which truncates to 65535: it
      // still fits 16 bits and equals the white level.
      row[x] = static_cast<std::uint16_t>(linear * 65535 + 0.5);
    }
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  // Closing also writes the tag directory, without which the file could not be read.
  TIFFClose(tif);
}

// Both pictures decoded by the image library and read as sRGB.
int delta_e(const std::string& a, const std::string& b) {
  const auto decode = [](const std::string& path) {
    auto src = lumeno::image::decode_for_transform(path, *lumeno::image::source_format(path));
    if (!src) throw std::runtime_error(src.error());
    auto image = src->read_all();
    if (!image) throw std::runtime_error(image.error());
    return std::move(*image);
  };
  const auto x = decode(a), y = decode(b);
  // Pixels are compared by index, so both pictures need the same width and height; an equal pixel
  // count alone would pair unrelated pixels.
  if (x.width != y.width || x.height != y.height) {
    std::fprintf(stderr, "sizes differ: %ux%u and %ux%u\n", x.width, x.height, y.width, y.height);
    return 1;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Lab is produced as doubles so that small differences are not lost to rounding. The fourth byte
  // of each input pixel is skipped by the transform, so alpha has no part in the result.
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGBA_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  const std::size_t n = std::size_t{x.width} * x.height;
  std::vector<cmsCIELab> la(n), lb(n);
  cmsDoTransform(t, x.pixels.data(), la.data(), cmsUInt32Number(n));
  cmsDoTransform(t, y.pixels.data(), lb.data(), cmsUInt32Number(n));
  std::vector<double> d(n);
  double sum = 0;
  // The assignment is evaluated first, so each difference is both stored for sorting and added to
  // the sum.
  for (std::size_t i = 0; i < n; ++i) sum += d[i] = cmsCIE2000DeltaE(&la[i], &lb[i], 1, 1, 1);
  std::sort(d.begin(), d.end());
  // Relies on the ascending sort: for 24,000,000 pixels the percentile is the element at index
  // 23,760,000, and the last element is the largest.
  std::printf("%.3f %.3f %.3f\n", sum / double(n), d[n * 99 / 100], d.back());
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return 0;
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
  for (std::uint32_t y = 0; y < h; ++y) {
    png_write_row(png, const_cast<std::uint8_t*>(&px[std::size_t{y} * w * 4]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

// Lossy, as cameras and phones that write WebP do.
void write_webp(const std::string& path, std::uint32_t w, std::uint32_t h, float quality) {
  const auto px = camera_like(w, h, false);
  std::uint8_t* out = nullptr;
  // The library allocates the output, so it is copied into a vector for write_bytes and then
  // released with WebPFree, not with free or delete.
  const std::size_t size = WebPEncodeRGB(px.data(), int(w), int(h), int(w * 3), quality, &out);
  write_bytes(path, std::vector<std::uint8_t>(out, out + size));
  WebPFree(out);
}

bool write_heic(const std::string& path, std::uint32_t w, std::uint32_t h) {
  // Tested before anything is allocated, so the early return has nothing to release.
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
    // libheif may pad its rows, so the distance between them is the stride it reports, not w * 3.
    // One copy of the whole picture would shear it whenever the two differ.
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

// Exits with 0 on success, 1 when a job fails or the compared sizes differ, and 2 for the usage
// text. The argument count includes the program name and the mode, so "gen DIR" is 3; a wrong
// count falls through to the usage text.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "gen" && argc == 3) {
    const std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    // Existing files are kept, so a repeated run only fills gaps. After a change to the picture
    // generator the old inputs must be deleted, or they stay as they were.
    const auto need = [&](const char* name) { return !std::filesystem::exists(dir / name); };
    if (need("cam24.jpg")) write_jpeg((dir / "cam24.jpg").string(), 6000, 4000, 92);
    // The same picture as a phone held upright stores it: EXIF orientation 6.
    if (need("cam24-o6.jpg"))
      write_jpeg((dir / "cam24-o6.jpg").string(), 6000, 4000, 92, nullptr, 6);
    if (need("cam24.webp")) write_webp((dir / "cam24.webp").string(), 6000, 4000, 90);
    if (need("cam48.jpg")) write_jpeg((dir / "cam48.jpg").string(), 8000, 6000, 92);
    // The same picture as cam24.jpg, tagged as Adobe RGB; and medium-format sizes.
    if (need("cam24-wide.jpg")) {
      // The one test covers three files: both .icc files are written only together with the tagged
      // JPEG.
      const auto wide = wide_gamut_profile();
      write_jpeg((dir / "cam24-wide.jpg").string(), 6000, 4000, 92, &wide);
      write_bytes(dir / "wide.icc", wide);
      const auto srgb = lumeno::image::srgb_profile();
      write_bytes(dir / "srgb.icc", std::vector<std::uint8_t>(srgb.begin(), srgb.end()));
    }
    if (need("mf100.jpg")) write_jpeg((dir / "mf100.jpg").string(), 12000, 8400, 90);
    // About 200 MP: one row takes 51,960 bytes, while the whole picture would take 600 MB.
    if (need("mf200.jpg")) write_jpeg((dir / "mf200.jpg").string(), 17320, 11548, 90);
    if (need("cam24.dng")) write_dng((dir / "cam24.dng").string(), 6000, 4000);
    if (need("alpha12.png")) write_png((dir / "alpha12.png").string(), 4000, 3000);
    // Encoding is tried only when the file is absent. A missing encoder is reported but does not
    // fail the run, so the other inputs remain usable.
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
    // The result goes to standard output and errors to standard error, so a script can parse the
    // JSON directly.
    std::printf("%s\n", lumeno::sync::to_json(*r).dump().c_str());
    return 0;
  }
  if (mode == "delta-e" && argc == 4) return delta_e(argv[2], argv[3]);
  if (mode == "colour-cost" && argc == 3) {
    // The conversion of a 2160 x 1440 copy: the first call builds the profile's tables.
    std::FILE* f = std::fopen(argv[2], "rb");
    std::vector<std::uint8_t> icc(1 << 20);
    // The buffer starts at 1 MiB and shrinks to the bytes actually read.
    icc.resize(std::fread(icc.data(), 1, icc.size(), f));
    std::fclose(f);
    lumeno::image::RgbaImage image(2160, 1440);
    // Since 7 is odd, the product modulo 256 takes every byte value once in each 256 bytes, that
    // is, every 64 pixels.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = std::uint8_t(i * 7);
    for (const char* which : {"first", "second"}) {
      const auto start = std::chrono::steady_clock::now();
      lumeno::image::convert_to_srgb(image, icc);
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      std::printf("%s call: %.2f ms\n", which, took.count());
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: transform_bench gen DIR | run PATH EDGE QUALITY CACHE_DIR | delta-e A B\n");
  return 2;
}
