// Definitions of the test fixtures (see fixtures.hpp): each format is written by its own library.
#include "image/fixtures.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace lumeno::image::testing {
namespace {

// Appends a 16-bit value in the byte order a TIFF header announces: high byte first for "MM", low
// byte first for "II". The EXIF builders below send every multi-byte field through this function
// or put32, so one flag keeps a whole block consistent with its header.
void put16(Bytes& b, std::uint16_t v, bool be) {
  if (be) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  } else {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  }
}
// The two halves have to swap along with the bytes inside them, and put16 takes care of the
// latter. For 0x01020304, big-endian writes 0x0102 then 0x0304, giving 01 02 03 04; little-endian
// writes 0x0304 then 0x0102, giving 04 03 02 01.
void put32(Bytes& b, std::uint32_t v, bool be) {
  put16(b, static_cast<std::uint16_t>(be ? v >> 16 : v), be);
  put16(b, static_cast<std::uint16_t>(be ? v : v >> 16), be);
}
// RIFF sizes are little-endian whatever the EXIF block inside them uses, so the WebP container
// code takes no byte-order flag.
void put32le(Bytes& b, std::uint32_t v) {
  put32(b, v, false);
}

// Deleter for the unique_ptr around a C file handle. unique_ptr does not call it for a null
// pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// Calls `pixel` once for each position, row by row from the top and left to right, so a callback
// that keeps state sees a fixed order. The four bytes are stored as returned, without
// premultiplying alpha.
RgbaImage make_image(std::uint32_t w, std::uint32_t h, const PixelFn& pixel) {
  RgbaImage img(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgba p = pixel(x, y);
      std::memcpy(img.row(y) + std::size_t{x} * 4, p.data(), 4);
    }
  }
  return img;
}

// Red is a ramp that wraps at 256, green a checkerboard of 8 x 8 squares that gives the hard
// edges, and blue a product pattern. At (10, 3) red is 70 + 9 = 79, green is 200 because 1 + 0 is
// odd, and blue is 30. Alpha is opaque throughout.
Rgba photo_like(std::uint32_t x, std::uint32_t y) {
  const auto r = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
  const auto g = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) != 0 ? 200 : 40);
  const auto b = static_cast<std::uint8_t>((x * y) % 251);
  return {r, g, b, 255};
}

// The smallest block is 26 bytes: an 8-byte header, a 2-byte entry count, one 12-byte entry and a
// 4-byte link to the next directory. A `total` up to that size adds nothing, and the result is
// then 26 bytes long.
Bytes exif_block(std::uint16_t orientation, bool be, std::size_t total) {
  Bytes b;
  b.push_back(be ? 'M' : 'I');
  b.push_back(be ? 'M' : 'I');
  put16(b, 42, be);
  put32(b, 8, be);
  const bool filler = total > 26;
  put16(b, filler ? 2 : 1, be);
  put16(b, 0x0112, be);
  put16(b, 3, be);
  put32(b, 1, be);
  // A SHORT sits in the first two bytes of the four-byte value field in either byte order, so the
  // padding zero follows it rather than coming before it.
  put16(b, orientation, be);
  put16(b, 0, be);
  if (filler) {
    // The second entry takes 12 more bytes, so the directory ends at 38 and the filler data starts
    // there. With `total` 100 the entry declares 62 bytes at offset 38, which end exactly at the
    // block's end.
    const std::size_t data = total - 38;
    put16(b, 0x927C, be);
    put16(b, 7, be);
    put32(b, static_cast<std::uint32_t>(data), be);
    put32(b, 38, be);
  }
  put32(b, 0, be);
  // The filler bytes are appended only after the closing directory link, so that they begin at the
  // offset the entry names.
  if (filler) b.resize(total, 0xAB);
  return b;
}

Bytes wide_gamut_profile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // LittleCMS stores its own copy of the curve in the profile, so the one curve shared by all
  // three channels can be freed once, before the profile is saved.
  cmsFreeToneCurve(gamma);
  cmsUInt32Number size = 0;
  // The first call, with no buffer, only reports the size needed; the second fills the buffer
  // allocated from it.
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes out(size);
  cmsSaveProfileToMem(profile, out.data(), &size);
  cmsCloseProfile(profile);
  return out;
}

// Lays the block out as header, first directory, Exif directory, then the long texts. Fields are
// written in the order given, so a caller who wants the ascending tags that TIFF asks for must
// pass them sorted.
Bytes exif_text_block(const std::vector<ExifText>& fields, bool be, std::uint32_t pointer_at) {
  Bytes b;
  b.push_back(be ? 'M' : 'I');
  b.push_back(be ? 'M' : 'I');
  put16(b, 42, be);
  put32(b, 8, be);
  put16(b, 1, be);
  put16(b, 0x8769, be);
  put16(b, 4, be);
  put32(b, 1, be);
  // The Exif directory follows the first one directly: 8 bytes of header, 2 of count, one 12-byte
  // entry and a 4-byte link make 26. A nonzero `pointer_at` changes only the stored pointer; the
  // directory itself stays at 26.
  const std::uint32_t exif_ifd = 8 + 2 + 12 + 4;
  put32(b, pointer_at != 0 ? pointer_at : exif_ifd, be);
  put32(b, 0, be);
  // Offset of the first long text, just past the Exif directory. It has to be known before the
  // entries are written, because they hold absolute offsets. With one field it is 26 + 2 + 12 + 4
  // = 44, with two it is 56.
  std::uint32_t data = exif_ifd + 2 + static_cast<std::uint32_t>(fields.size()) * 12 + 4;
  put16(b, static_cast<std::uint16_t>(fields.size()), be);
  Bytes values;
  for (const auto& f : fields) {
    const auto count = static_cast<std::uint32_t>(f.text.size() + 1);
    put16(b, f.tag, be);
    put16(b, 2, be);
    put32(b, count, be);
    // TIFF keeps a value of at most four bytes in the entry itself. The count includes the NUL, so
    // texts of up to three characters go here, and the zero padding supplies their terminator.
    if (count <= 4) {
      Bytes inline_value(f.text.begin(), f.text.end());
      inline_value.resize(4, 0);
      b.insert(b.end(), inline_value.begin(), inline_value.end());
    } else {
      // `values` holds the long texts already placed, so its current size is this text's distance
      // from `data`. The text must be added only after its offset is written.
      put32(b, data + static_cast<std::uint32_t>(values.size()), be);
      values.insert(values.end(), f.text.begin(), f.text.end());
      values.push_back(0);
    }
  }
  put32(b, 0, be);
  b.insert(b.end(), values.begin(), values.end());
  return b;
}

void write_file(const std::filesystem::path& p, const Bytes& data) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // A file that could not be opened leaves the stream in a failed state as well, so this check
  // also catches a missing directory.
  if (!out) throw std::runtime_error("cannot write fixture " + p.string());
}

// A file that cannot be opened gives an empty result rather than an error.
Bytes read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the JPEG in memory, and write_jpeg stores the same bytes. The calls follow libjpeg's
// order: input format, defaults, overrides, start, extra segments, rows, finish. jpeg_std_error
// installs the stock handler, which prints the message and exits the process on a fatal error, so
// no error comes back to the caller.
Bytes encode_jpeg(const RgbaImage& image, const JpegOptions& o) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;  // NOLINT(runtime/int)
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  // Both inputs have four bytes a pixel. As RGBA the fourth is skipped and alpha is lost; as CMYK
  // it is the K sample.
  cinfo.input_components = 4;
  const bool cmyk = o.colour != JpegColour::kRgb;
  cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // The defaults are derived from in_color_space, so that must be set first, and every override
  // has to come after this call.
  jpeg_set_defaults(&cinfo);
  if (cmyk) {
    jpeg_set_colorspace(&cinfo, o.colour == JpegColour::kYcck ? JCS_YCCK : JCS_CMYK);
    // jpeg_set_colorspace turns the Adobe marker on for CMYK, so the option can take effect only
    // after it.
    if (o.colour == JpegColour::kCmyk) cinfo.write_Adobe_marker = o.adobe_marker ? TRUE : FALSE;
  }
  // TRUE holds the quantiser steps to 255, which keeps the tables at one byte an entry, the form
  // jpeg_luma_table reads.
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  // The colour space calls above set sampling factors of their own, so every component is set
  // again here. 2 x 2 on the first and 1 x 1 on the rest is 4:2:0; all ones keep the chroma at
  // full size.
  for (int i = 0; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = (i == 0 && o.subsample) ? 2 : 1;
    cinfo.comp_info[i].v_samp_factor = (i == 0 && o.subsample) ? 2 : 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  if (o.exif) {
    // libjpeg adds the marker and the length itself, so the payload starts with the EXIF
    // signature. A segment carries at most 65533 payload bytes, and six go to the signature, which
    // leaves 65527 for the block.
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), o.exif->begin(), o.exif->end());
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  }
  // Extra segments can be written only between jpeg_start_compress and the first scanline. In the
  // file they stand after the EXIF segment and before the colour profile.
  for (const auto& [marker, payload] : o.segments) {
    jpeg_write_marker(&cinfo, marker, payload.data(), static_cast<unsigned>(payload.size()));
  }
  if (o.icc) jpeg_write_icc_profile(&cinfo, o.icc->data(), static_cast<unsigned>(o.icc->size()));
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row[1] = {const_cast<std::uint8_t*>(image.row(cinfo.next_scanline))};
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_finish_compress is what brings `buf` and `size` up to date with the finished stream, so
  // they are read only after it. The buffer comes from malloc and is ours to free.
  Bytes out(buf, buf + size);
  std::free(buf);  // NOLINT
  return out;
}

void write_jpeg(const std::filesystem::path& p, const RgbaImage& image, const JpegOptions& o) {
  write_file(p, encode_jpeg(image, o));
}

void write_png(const std::filesystem::path& p, const RgbaImage& image, int color_type,
               const PngOptions& o) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(p.c_str(), "wb"));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f.get());
  png_set_IHDR(png, info, image.width, image.height, o.depth, color_type,
               o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const bool palette = color_type == PNG_COLOR_TYPE_PALETTE;
  std::map<std::uint32_t, std::uint8_t> index_of;  // RGBA as one number
  std::vector<png_color> colours;
  std::vector<png_byte> alphas;
  // First pass over the pixels: collect the distinct RGBA values, since PLTE and tRNS must be
  // known before any row is written. The row loop later looks each pixel up in the same map.
  if (palette) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      const std::uint8_t* px = image.pixels.data() + i;
      const std::uint32_t key = (std::uint32_t{px[0]} << 24) | (std::uint32_t{px[1]} << 16) |
                                (std::uint32_t{px[2]} << 8) | px[3];
      // The index offered is the number of colours so far. A value seen before keeps its first
      // index and adds nothing; a new one has to fit the depth, so at depth 4 the seventeenth
      // colour throws.
      if (!index_of.emplace(key, static_cast<std::uint8_t>(colours.size())).second) continue;
      if (colours.size() == (1u << o.depth)) throw std::runtime_error("too many PNG colours");
      colours.push_back({px[0], px[1], px[2]});
      alphas.push_back(px[3]);
    }
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (std::ranges::any_of(alphas, [](png_byte a) { return a != 255; })) {
      png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
  }
  png_text xmp_text{};
  std::string xmp;  // libpng takes the text's length from its terminating NUL
  if (o.xmp) {
    xmp.assign(o.xmp->begin(), o.xmp->end());
    xmp_text.compression = PNG_ITXT_COMPRESSION_NONE;
    xmp_text.key = const_cast<char*>("XML:com.adobe.xmp");
    xmp_text.text = xmp.data();
    png_set_text(png, info, &xmp_text, 1);
  }
  if (o.icc)
    png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE,
                 const_cast<png_bytep>(o.icc->data()), static_cast<png_uint_32>(o.icc->size()));
  if (o.exif)
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(o.exif->size()),
                   const_cast<png_bytep>(o.exif->data()));
  // This writes the chunks that come before the image data, so the palette, transparency, text,
  // profile and EXIF all have to be set by now.
  png_write_info(png, info);
  if (o.depth < 8) png_set_packing(png);  // one index a byte in, packed in the file
  // Says how many samples of each pixel go into the file. Grey images take the red byte as their
  // value; a palette image has a single index.
  const int channels = palette || color_type == PNG_COLOR_TYPE_GRAY ? 1
                       : color_type == PNG_COLOR_TYPE_GRAY_ALPHA    ? 2
                       : color_type == PNG_COLOR_TYPE_RGB           ? 3
                                                                    : 4;
  const auto ch = static_cast<std::size_t>(channels);
  const std::size_t bytes = o.depth == 16 ? 2 : 1;
  const std::size_t stride = image.width * ch * bytes;
  Bytes rows(stride * image.height);
  // libpng takes the picture as one pointer per row. Interlacing visits the rows several times,
  // which is why the whole image is laid out in memory first.
  std::vector<png_bytep> pointers(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint8_t* row = pointers[y] = rows.data() + y * stride;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* px = image.row(y) + std::size_t{x} * 4;
      if (palette) {
        const std::uint32_t key = (std::uint32_t{px[0]} << 24) | (std::uint32_t{px[1]} << 16) |
                                  (std::uint32_t{px[2]} << 8) | px[3];
        row[x] = index_of.at(key);
        continue;
      }
      // Grey with alpha needs bytes 0 and 3 of the pixel, which do not lie next to each other. The
      // other types take the leading bytes in order.
      const std::uint8_t grey_alpha[2] = {px[0], px[3]};
      for (std::size_t c = 0; c < ch; ++c) {
        const std::uint8_t v8 = channels == 2 ? grey_alpha[c] : px[c];
        const std::size_t at = (x * ch + c) * bytes;
        if (bytes == 2) {
          // Multiplying by 257 repeats the byte, so the full range is kept: 200 becomes 51400, or
          // 0xC8C8, and 255 becomes 65535. `samples16` replaces the image's values and must hold
          // width x height x channels entries, interleaved row by row.
          const std::uint16_t v = o.samples16 != nullptr
                                      ? (*o.samples16)[(std::size_t{y} * image.width + x) * ch + c]
                                      : static_cast<std::uint16_t>(v8 * 257);
          // PNG stores 16-bit samples high byte first, whatever the machine's own order.
          row[at] = static_cast<std::uint8_t>(v >> 8);
          row[at + 1] = static_cast<std::uint8_t>(v);
        } else {
          row[at] = v8;
        }
      }
    }
  }
  png_write_image(png, pointers.data());  // all seven passes when interlaced
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

void write_large_jpeg(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(p.c_str(), "wb"));
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f.get());
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 50, TRUE);
  cinfo.dct_method = JDCT_IFAST;
  jpeg_start_compress(&cinfo, TRUE);
  // Two prepared rows serve the whole picture, so memory grows with the width and not with the
  // height. For an odd width the middle column is blue: with w = 5, columns 0 and 1 are red.
  Bytes halves(std::size_t{w} * 3), white(std::size_t{w} * 3, 255);
  for (std::uint32_t x = 0; x < w; ++x) {
    halves[x * 3] = x < w / 2 ? 220 : 20;
    halves[x * 3 + 1] = 20;
    halves[x * 3 + 2] = x < w / 2 ? 20 : 220;
  }
  while (cinfo.next_scanline < h) {
    // The white part is h / 4 rows rounded down, so a height of 10 has two white rows.
    JSAMPROW row[1] = {cinfo.next_scanline < h / 4 ? white.data() : halves.data()};
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

void write_flat_grey_png(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(p.c_str(), "wb"));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f.get());
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The same row is handed over for each line, so the pixels never need more memory than one row.
  Bytes row(w, 77);
  for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

// Works in two passes: first all frames are turned into indices against one shared palette, then
// the file is written. The colour map stands in the header, ahead of every frame, so it must be
// complete before writing starts.
void write_gif(const std::filesystem::path& p, const RgbaImage& image, const GifOptions& o) {
  std::vector<const RgbaImage*> frames = {&image};
  for (const auto& frame : o.more_frames) frames.push_back(&frame);
  std::map<std::uint32_t, int> palette;
  std::vector<Bytes> indices;
  for (const RgbaImage* frame : frames) {
    if (frame->width != image.width || frame->height != image.height)
      throw std::runtime_error("GIF fixture frames cover the whole screen");
    Bytes& idx = indices.emplace_back(std::size_t{image.width} * image.height);
    for (std::size_t i = 0; i < idx.size(); ++i) {
      const std::uint8_t* px = frame->pixels.data() + i * 4;
      // Index 255 is kept for transparency, whatever colour the clear pixel carries. Opaque
      // colours therefore use 0 to 254, 255 of them across all frames together.
      if (px[3] == 0) {
        idx[i] = 255;
        continue;
      }
      const std::uint32_t key = (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
      auto [it, added] = palette.emplace(key, static_cast<int>(palette.size()));
      if (it->second > 254) throw std::runtime_error("too many colours for the GIF fixture");
      idx[i] = static_cast<std::uint8_t>(it->second);
    }
  }
  std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
  for (const auto& [key, index] : palette) {
    // The map runs in key order, not in order of first appearance, so each colour is placed by its
    // stored index. Unused slots stay black.
    colours[static_cast<std::size_t>(index)] =
        GifColorType{static_cast<GifByteType>(key >> 16), static_cast<GifByteType>(key >> 8),
                     static_cast<GifByteType>(key)};
  }
  // giflib writes lines in the order given: an interlaced frame is handed over pass by pass.
  std::vector<std::uint32_t> order;
  static constexpr std::uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  // Interlaced, a height of 10 gives the order 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
  // Otherwise a single pass with step 1 keeps the rows as they are.
  for (int pass = 0; pass < (o.interlaced ? 4 : 1); ++pass) {
    const std::uint32_t start = o.interlaced ? kStart[pass] : 0;
    const std::uint32_t step = o.interlaced ? kStep[pass] : 1;
    for (std::uint32_t y = start; y < image.height; y += step) order.push_back(y);
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileName(p.c_str(), false, &error);
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  // The graphic control extension, which carries transparency and delay, belongs to GIF89a. The
  // version has to be chosen before EGifPutScreenDesc, which writes the header.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, static_cast<int>(image.width), static_cast<int>(image.height), 8, 0, map);
  for (const Bytes& idx : indices) {
    const GifByteType gce[4] = {0x01, 10, 0, 255};  // transparent index 255, 0.1 s
    // A graphic control extension applies to the image that follows it, so each frame gets its
    // own, just before its descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    EGifPutImageDesc(gif, 0, 0, static_cast<int>(image.width), static_cast<int>(image.height),
                     o.interlaced, nullptr);
    for (const std::uint32_t y : order) {
      EGifPutLine(gif, const_cast<GifPixelType*>(idx.data()) + std::size_t{y} * image.width,
                  static_cast<int>(image.width));
    }
  }
  EGifCloseFile(gif, &error);
  // giflib made its own copy of the map for the screen descriptor, so this one is still ours to
  // free.
  GifFreeMapObject(map);
}

namespace {

struct AnimEncoderDeleter {
  void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};

// Feeds every frame to the encoder with its start time, then closes the timeline and assembles the
// file in memory. The canvas takes the first image's size.
void write_animated_webp(const std::filesystem::path& p, const RgbaImage& image,
                         const WebPOptions& o) {
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
    throw std::runtime_error("libwebp version mismatch");
  config.lossless = o.lossy ? 0 : 1;
  config.quality = 90;
  std::unique_ptr<WebPAnimEncoder, AnimEncoderDeleter> encoder(
      WebPAnimEncoderNew(static_cast<int>(image.width), static_cast<int>(image.height), &options));
  if (!encoder) throw std::runtime_error("cannot create the WebP animation encoder");
  std::vector<const RgbaImage*> frames = {&image};
  for (const auto& frame : o.more_frames) frames.push_back(&frame);
  int timestamp = 0;
  for (const RgbaImage* frame : frames) {
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) throw std::runtime_error("libwebp version mismatch");
    // Selects ARGB input rather than YUV, which lossless coding needs to keep the exact colours.
    picture.use_argb = 1;
    picture.width = static_cast<int>(frame->width);
    picture.height = static_cast<int>(frame->height);
    const bool added =
        WebPPictureImportRGBA(&picture, frame->pixels.data(), static_cast<int>(frame->stride())) &&
        WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config);
    // The picture's memory is released before the result is checked, so the throw below does not
    // leak it.
    WebPPictureFree(&picture);
    if (!added) throw std::runtime_error(WebPAnimEncoderGetError(encoder.get()));
    timestamp += 100;
  }
  WebPData data;
  WebPDataInit(&data);
  // A null frame marks the end of the animation, and its timestamp gives the last frame its
  // duration. Two frames start at 0 and 100 ms and end at 200 ms, so each lasts 100 ms.
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) ||
      !WebPAnimEncoderAssemble(encoder.get(), &data)) {
    throw std::runtime_error(WebPAnimEncoderGetError(encoder.get()));
  }
  Bytes file(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  write_file(p, file);
}

}  // namespace

void write_webp(const std::filesystem::path& p, const RgbaImage& image, const WebPOptions& o) {
  if (!o.more_frames.empty()) {
    if (o.exif) throw std::runtime_error("the WebP fixture has no EXIF for animations");
    return write_animated_webp(p, image, o);
  }
  std::uint8_t* out = nullptr;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  const int stride = static_cast<int>(image.stride());
  const std::size_t size = o.lossy
                               ? WebPEncodeRGBA(image.pixels.data(), w, h, stride, 90, &out)
                               : WebPEncodeLosslessRGBA(image.pixels.data(), w, h, stride, &out);
  Bytes simple(out, out + size);
  WebPFree(out);
  // With no metadata the encoder's own file is written unchanged; only metadata brings in the
  // extended container.
  if (!o.exif && !o.icc && !o.xmp) return write_file(p, simple);
  const Bytes exif = o.exif.value_or(Bytes{});
  // RIFF header (12 bytes) + the image chunks; wrap them in a VP8X container with an EXIF chunk
  // after them and an ICCP chunk before them.
  Bytes body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
  // The VP8X payload is always 10 bytes: one of flags, three reserved and two 24-bit canvas sides.
  put32le(body, 10);
  // The flags announce the chunks that follow: EXIF and a profile together give 0x08 | 0x20 | 0x10
  // = 0x38. The alpha bit, 0x10, is set whatever the pixels hold.
  body.push_back(static_cast<std::uint8_t>((o.exif ? 0x08 : 0) | (o.icc ? 0x20 : 0) |
                                           (o.xmp ? 0x04 : 0) | 0x10));
  body.insert(body.end(), 3, 0);
  // Each side is stored less one, in three little-endian bytes: a width of 300 becomes 299,
  // written 2B 01 00.
  for (const std::uint32_t v : {image.width - 1, image.height - 1}) {
    body.push_back(static_cast<std::uint8_t>(v));
    body.push_back(static_cast<std::uint8_t>(v >> 8));
    body.push_back(static_cast<std::uint8_t>(v >> 16));
  }
  if (o.icc) {
    body.insert(body.end(), {'I', 'C', 'C', 'P'});
    put32le(body, static_cast<std::uint32_t>(o.icc->size()));
    body.insert(body.end(), o.icc->begin(), o.icc->end());
    // RIFF chunks start on even offsets. The padding byte is not counted in the chunk's size
    // field, which is written from the real length. The EXIF and XMP chunks below do the same.
    if (o.icc->size() % 2 != 0) body.push_back(0);
  }
  // Skips "RIFF", the size and "WEBP" of the simple file, keeping its image chunks as they are.
  body.insert(body.end(), simple.begin() + 12, simple.end());
  if (o.exif) {
    body.insert(body.end(), {'E', 'X', 'I', 'F'});
    put32le(body, static_cast<std::uint32_t>(exif.size()));
    body.insert(body.end(), exif.begin(), exif.end());
    if (exif.size() % 2 != 0) body.push_back(0);
  }
  if (o.xmp) {
    body.insert(body.end(), {'X', 'M', 'P', ' '});
    put32le(body, static_cast<std::uint32_t>(o.xmp->size()));
    body.insert(body.end(), o.xmp->begin(), o.xmp->end());
    if (o.xmp->size() % 2 != 0) body.push_back(0);
  }
  Bytes file = {'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after the size field itself. `body` begins with "WEBP", so its
  // length is that number.
  put32le(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  write_file(p, file);
}

void write_tiff(const std::filesystem::path& p, const RgbaImage& image, const TiffOptions& o) {
  TIFF* tif = TIFFOpen(p.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  const std::uint16_t samples = o.alpha == TiffAlpha::kNone ? 3 : 4;
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  // A fourth sample has no meaning in an RGB TIFF until this tag says whether it is associated or
  // unassociated alpha.
  if (o.alpha != TiffAlpha::kNone) {
    const std::uint16_t extra[] = {static_cast<std::uint16_t>(
        o.alpha == TiffAlpha::kAssociated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA)};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, o.orientation);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
  if (o.xmp) {
    TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(o.xmp->size()), o.xmp->data());
  }
  if (o.iptc) {
    TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(o.iptc->size()),
                 o.iptc->data());
  }
  if (o.icc) {
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(o.icc->size()), o.icc->data());
  }
  // Copies three or four bytes of a pixel, and premultiplies only for associated alpha. Adding 127
  // rounds to the nearest value: 201 at alpha 128 gives (25728 + 127) / 255 = 101, where plain
  // division would give 100.
  const auto pixel_at = [&](std::uint32_t x, std::uint32_t y, std::uint8_t* out) {
    std::memcpy(out, image.row(y) + std::size_t{x} * 4, samples);
    if (o.alpha != TiffAlpha::kAssociated) return;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((out[c] * out[3] + 127) / 255);
  };
  // The width alone chooses between strips and tiles, but the height is the step of the tile loop,
  // so a caller has to set both.
  if (o.tile_width == 0) {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    Bytes row(std::size_t{image.width} * samples);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) pixel_at(x, y, &row[x * samples]);
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  } else {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, o.tile_width);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, o.tile_height);
    // Edge tiles are stored whole; the part past the image is padding.
    Bytes tile(std::size_t{o.tile_width} * o.tile_height * samples);
    for (std::uint32_t ty = 0; ty < image.height; ty += o.tile_height) {
      for (std::uint32_t tx = 0; tx < image.width; tx += o.tile_width) {
        // Filling the reused buffer again clears what the previous tile left. A 40-pixel-wide
        // image in 32-pixel tiles has 8 real columns in its second tile and 24 of padding, whose
        // odd value shows up if a reader takes it for image.
        std::ranges::fill(tile, 0xEE);
        for (std::uint32_t y = ty; y < std::min(ty + o.tile_height, image.height); ++y) {
          for (std::uint32_t x = tx; x < std::min(tx + o.tile_width, image.width); ++x) {
            pixel_at(x, y, &tile[((y - ty) * o.tile_width + (x - tx)) * samples]);
          }
        }
        if (TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) < 0)
          throw std::runtime_error("cannot write a TIFF tile");
      }
    }
  }
  TIFFClose(tif);
}

void write_dng(const std::filesystem::path& p, const RgbaImage& image, std::uint16_t orientation,
               const RgbaImage* preview, bool tables_apart) {
  TIFF* tif = TIFFOpen(p.c_str(), "w");
  if (preview != nullptr) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 1);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, preview->width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, preview->height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    // libtiff accepts RGB rows and converts them to the YCbCr it stores. This setting belongs to
    // the JPEG codec, so it can be made only after the compression is chosen.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (!tables_apart) TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, preview->height);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tif, TIFFTAG_MAKE, "Lumeno");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
    const std::uint8_t dng_version[4] = {1, 4, 0, 0};
    TIFFSetField(tif, TIFFTAG_DNGVERSION, dng_version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Lumeno Test Camera");
    std::uint64_t sub[1] = {0};
    // Reserves one sub-directory slot with a placeholder offset. libtiff then makes the next
    // directory written the sub-directory and fills the offset in, so the mosaic must follow
    // TIFFWriteDirectory directly.
    TIFFSetField(tif, TIFFTAG_SUBIFD, 1, sub);
    Bytes rgb(std::size_t{preview->width} * 3);
    for (std::uint32_t y = 0; y < preview->height; ++y) {
      for (std::uint32_t x = 0; x < preview->width; ++x) {
        std::memcpy(&rgb[std::size_t{x} * 3], preview->row(y) + std::size_t{x} * 4, 3);
      }
      TIFFWriteScanline(tif, rgb.data(), y, 0);
    }
    TIFFWriteDirectory(tif);
  }
  // From here the tags describe the mosaic: the file's first directory without a preview, the
  // sub-directory with one. The camera tags are set again because a new directory starts with none
  // of the earlier ones.
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, image.height);
  TIFFSetField(tif, TIFFTAG_MAKE, "Lumeno");
  TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
  TIFFSetField(tif, TIFFTAG_DATETIME, "2024:05:06 07:08:09");
  const std::uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Lumeno Test Camera");
  const std::uint16_t repeat[2] = {2, 2};
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
  const std::uint8_t pattern[4] = {0, 1, 1, 2};  // RGGB
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
  // XYZ (D65) to linear sRGB: the camera's channels are linear sRGB.
  const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f,
                           0.0415f, 0.0557f,  -0.2040f, 1.0570f};
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
  // Equal neutral values mean that white has the same level in all three channels, so the raw
  // colours need no white balance gains.
  const float neutral[3] = {1, 1, 1};
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  const std::uint32_t white = 65535;
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  std::vector<std::uint16_t> row(image.width);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // The sum picks the RGBA byte to sample and agrees with the pattern tag: even row and column
      // give 0, one odd gives 1, both odd give 2.
      const std::size_t channel = (y % 2) + (x % 2);  // R, G, G, B
      const double v = image.row(y)[std::size_t{x} * 4 + channel] / 255.0;
      // Inverse of the sRGB curve, with its straight part near black. A byte of 128 is 0.502,
      // about 0.216 in linear light, and is stored as 14146; 255 reaches the white level of 65535.
      const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      row[x] = static_cast<std::uint16_t>(linear * 65535 + 0.5);
    }
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
}

bool heic_encoder_available() {
  return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

namespace {

// Copies the pixels into a new libheif image, used for both the main picture and the thumbnail.
// The caller owns the result and must release it.
heif_image* heif_image_of(const RgbaImage& image) {
  heif_image* img = nullptr;
  heif_image_create(static_cast<int>(image.width), static_cast<int>(image.height),
                    heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &img);
  heif_image_add_plane(img, heif_channel_interleaved, static_cast<int>(image.width),
                       static_cast<int>(image.height), 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
  // libheif chooses the plane's stride, which can be wider than the pixel row, so the rows are
  // copied one at a time.
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(plane + static_cast<std::size_t>(stride) * y, image.row(y), image.stride());
  }
  return img;
}

}  // namespace

// The order matters: the colour profile goes on the image before it is encoded, while the metadata
// and thumbnail attach to the handle that encoding returns. The file is written last, once the
// context holds everything.
void write_heic(const std::filesystem::path& p, const RgbaImage& image,
                const std::optional<Bytes>& exif, const RgbaImage* thumbnail, int thumbnail_box,
                const Bytes* icc, const Bytes* xmp) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* img = heif_image_of(image);
  if (icc != nullptr) heif_image_set_raw_color_profile(img, "prof", icc->data(), icc->size());
  heif_image_handle* handle = nullptr;
  const auto err = heif_context_encode_image(ctx, img, encoder, nullptr, &handle);
  if (err.code != heif_error_Ok) throw std::runtime_error(err.message);
  if (exif)
    heif_context_add_exif_metadata(ctx, handle, exif->data(), static_cast<int>(exif->size()));
  if (xmp != nullptr)
    heif_context_add_XMP_metadata(ctx, handle, xmp->data(), static_cast<int>(xmp->size()));
  if (thumbnail != nullptr) {
    heif_image* thumb = heif_image_of(*thumbnail);
    heif_image_handle* thumb_handle = nullptr;
    const auto e = heif_context_encode_thumbnail(ctx, thumb, handle, encoder, nullptr,
                                                 thumbnail_box, &thumb_handle);
    // The handle starts as null and is released only if libheif returned one. Both thumbnail
    // objects are let go before the error check that may throw.
    if (thumb_handle != nullptr) heif_image_handle_release(thumb_handle);
    heif_image_release(thumb);
    if (e.code != heif_error_Ok) throw std::runtime_error(e.message);
  }
  heif_context_write_to_file(ctx, p.c_str());
  heif_image_handle_release(handle);
  heif_image_release(img);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
}

// Walks the segment headers from the start and lists each marker, SOI and SOS included. The walk
// ends at SOS, since entropy-coded data follows it, or at the first byte that is not 0xFF.
std::vector<std::uint8_t> jpeg_markers(const Bytes& jpeg) {
  std::vector<std::uint8_t> markers;
  std::size_t pos = 0;
  while (pos + 1 < jpeg.size() && jpeg[pos] == 0xFF) {
    const std::uint8_t m = jpeg[pos + 1];
    markers.push_back(m);
    // SOI has no length field, so only its two bytes are skipped.
    if (m == 0xD8) {
      pos += 2;
      continue;
    }
    if (m == 0xDA || pos + 3 >= jpeg.size()) break;
    // The stored length counts its own two bytes but not the marker's, hence the extra 2. A
    // segment at offset 2 with length 8 is followed by the next marker at 12.
    pos += 2 + ((std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3]);
  }
  return markers;
}

namespace {
// Finds the first segment with `marker` before SOS, starting past the two bytes of SOI. The
// payload leaves out the marker and the length: for a segment at offset 2 with length 8 it is the
// six bytes from 6 to 11.
std::optional<Bytes> segment(const Bytes& jpeg, std::uint8_t marker) {
  std::size_t pos = 2;
  while (pos + 3 < jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
    const std::size_t len = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
    if (jpeg[pos + 1] == marker) {
      return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 2 + len));
    }
    pos += 2 + len;
  }
  return std::nullopt;
}
}  // namespace

// Returns the first APP1 payload whole, so an EXIF one still begins with its "Exif" signature and
// two zero bytes.
std::optional<Bytes> jpeg_app1(const Bytes& jpeg) {
  return segment(jpeg, 0xE1);
}

std::vector<Bytes> jpeg_segments(const Bytes& jpeg, std::uint8_t marker) {
  std::vector<Bytes> out;
  std::size_t pos = 2;
  while (pos + 3 < jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
    const std::size_t len = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
    if (jpeg[pos + 1] == marker) {
      out.emplace_back(jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 2 + len));
    }
    pos += 2 + len;
  }
  return out;
}

Bytes jpeg_icc(const Bytes& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));  // NOLINT
  // libjpeg drops APP2 segments unless told to keep them, and they are read during
  // jpeg_read_header, so this must come first. The limit of 0xFFFF keeps every chunk whole.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  JOCTET* data = nullptr;
  unsigned int size = 0;
  Bytes out;
  if (jpeg_read_icc_profile(&cinfo, &data, &size)) out.assign(data, data + size);
  // The profile is joined in a malloc buffer that belongs to the caller. Without a profile the
  // pointer is still null, which free accepts.
  std::free(data);  // NOLINT
  jpeg_destroy_decompress(&cinfo);
  return out;
}

std::optional<std::array<std::uint16_t, 64>> jpeg_luma_table(const Bytes& jpeg) {
  auto dqt = segment(jpeg, 0xDB);
  // The first payload byte holds the precision in its high half and the table number in its low
  // half, so 0 means one-byte entries for table 0. The segment may go on with further tables; only
  // the first is read.
  if (!dqt || dqt->size() < 65 || (*dqt)[0] != 0) return std::nullopt;
  std::array<std::uint16_t, 64> t{};
  // The entries keep the zigzag order in which the file stores them.
  for (std::size_t i = 0; i < 64; ++i) t[i] = (*dqt)[i + 1];
  return t;
}

RgbaImage decode_jpeg(const Bytes& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));  // NOLINT
  jpeg_read_header(&cinfo, TRUE);
  // jpeg_read_header picks an output colour space of its own, so the choice has to be made between
  // it and jpeg_start_decompress. Alpha comes out as 255.
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  // The output size is set by jpeg_start_decompress, so the image cannot be made earlier.
  RgbaImage img(cinfo.output_width, cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row[1] = {img.row(cinfo.output_scanline)};
    jpeg_read_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return img;
}

namespace {

// The process id gives test binaries running at the same time separate directories, so one's
// cleanup does not remove another's files.
std::filesystem::path temp_root() {
  return std::filesystem::temp_directory_path() /
         ("lumeno-transform-tests-" + std::to_string(::getpid()));
}

// Removes this process's fixture directory when the test binary exits.
struct TempRootCleanup {
  ~TempRootCleanup() {
    std::error_code ec;
    // The overload with an error code reports failure without throwing, which matters because an
    // exception leaving a destructor ends the program.
    std::filesystem::remove_all(temp_root(), ec);
  }
} g_temp_root_cleanup;

}  // namespace

std::filesystem::path temp_dir(const std::string& name) {
  const auto dir = temp_root() / name;
  // Clears what an earlier call with the same name left, so reusing a name within a run deletes
  // the earlier files. A directory that does not exist is no error here.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace lumeno::image::testing

// x265, the HEVC encoder behind libheif that writes the HEIC fixtures, keeps a few global
// allocations until exit; they are its own and not ours to free.
extern "C" const char* __lsan_default_suppressions();
// LeakSanitizer finds this hook by its plain C name, hence the C linkage. The rule hides leaks
// whose stack trace matches libx265, and others are still reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265\n";
}
