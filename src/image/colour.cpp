// convert_to_srgb on LittleCMS: one conversion per distinct profile, kept for the photos after it
// (a shoot shares one profile), tried on a grid first so that profiles that are sRGB under another
// name cost nothing per pixel. A matrix/curves profile (Adobe RGB, Display P3, ProPhoto, most
// cameras') is applied by our own loop from tables LittleCMS fills: three times faster than its
// general pipeline, which every other profile goes through. Large pictures use two threads.
#include "image/colour.hpp"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/c_ptr.hpp"

namespace lumeno::image {
namespace {

using ProfilePtr = CPtr<void, cmsCloseProfile>;
using TransformPtr = CPtr<void, cmsDeleteTransform>;

// Profiles kept with their transforms; a few cover the cameras and editors of one library.
constexpr std::size_t kKeptProfiles = 8;
// Below this many pixels a second thread costs more than it saves.
constexpr std::size_t kThreadedPixels = 1'000'000;

// Linear light to sRGB in this many steps: fine enough near black.
constexpr std::size_t kEncodeSteps = 16384 + 1;

// A matrix/curves source converted to sRGB as LittleCMS's own matrix-shaper path does it:
// each channel to linear light by its curve, one 3x3 matrix through the D50 connection space
// into linear sRGB, clipped, then the sRGB curve.
struct MatrixShaper {
  std::array<std::array<float, 256>, 3> linear{};
  std::array<float, 9> matrix{};
  std::array<std::uint8_t, kEncodeSteps> encode{};

  // The tables and the matrix are read through locals and each pixel is written once: a byte
  // store may alias anything, so writing channel by channel made the compiler reload them all.
  void apply(std::uint8_t* rgba, std::size_t pixels) const {
    constexpr float kTop = static_cast<float>(kEncodeSteps - 1);
    const auto m = matrix;
    const float* lr = linear[0].data();
    const float* lg = linear[1].data();
    const float* lb = linear[2].data();
    const std::uint8_t* to_srgb = encode.data();
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
      const float r = lr[rgba[0]], g = lg[rgba[1]], b = lb[rgba[2]];
      std::uint8_t out[3];
      for (std::size_t c = 0; c < 3; ++c) {
        const float v = m[c * 3] * r + m[c * 3 + 1] * g + m[c * 3 + 2] * b;
        // Through int: float to an unsigned 64-bit index is a slow conversion on x86-64.
        const int at = static_cast<int>(std::clamp(v * kTop + 0.5f, 0.0f, kTop));
        out[c] = to_srgb[at];
      }
      rgba[0] = out[0], rgba[1] = out[1], rgba[2] = out[2];
    }
  }
};

struct Conversion {
  std::vector<std::uint8_t> icc;
  TransformPtr transform;                             // null: the pixels stay as they are
  std::unique_ptr<const MatrixShaper> matrix_shaper;  // set for a matrix/curves source
};

using Matrix = std::array<double, 9>;

Matrix colorants(cmsHPROFILE profile) {
  Matrix m{};
  const cmsTagSignature tags[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                  cmsSigBlueColorantTag};
  for (std::size_t c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
    if (xyz == nullptr) return {};
    m[c] = xyz->X, m[3 + c] = xyz->Y, m[6 + c] = xyz->Z;
  }
  return m;
}

std::optional<Matrix> inverse(const Matrix& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (std::abs(det) < 1e-12) return std::nullopt;
  return Matrix{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                (m[0] * m[4] - m[1] * m[3]) / det};
}

// Only where LittleCMS would take the matrix/curves path itself: no lookup table for the intent.
std::unique_ptr<const MatrixShaper> matrix_shaper(cmsHPROFILE source, cmsHPROFILE srgb) {
  if (!cmsIsMatrixShaper(source) || cmsIsCLUT(source, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
    return nullptr;
  }
  const auto to_srgb = inverse(colorants(srgb));
  const Matrix from = colorants(source);
  if (!to_srgb || from == Matrix{}) return nullptr;
  auto out = std::make_unique<MatrixShaper>();
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      double v = 0;
      for (std::size_t k = 0; k < 3; ++k) v += (*to_srgb)[r * 3 + k] * from[k * 3 + c];
      // Wide-gamut matrices hold entries of about -1 to 2; anything far beyond is no real profile.
      if (std::abs(v) > 16) return nullptr;
      out->matrix[r * 3 + c] = static_cast<float>(v);
    }
  }
  const cmsTagSignature trcs[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (std::size_t c = 0; c < 3; ++c) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, trcs[c]));
    if (curve == nullptr) return nullptr;
    for (std::size_t v = 0; v < 256; ++v) {
      const float l =
          std::clamp(cmsEvalToneCurveFloat(curve, static_cast<float>(v) / 255.0f), 0.0f, 1.0f);
      out->linear[c][v] = l;
    }
  }
  // The sRGB curve itself (IEC 61966-2-1), the one LittleCMS's sRGB profile holds.
  for (std::size_t i = 0; i < kEncodeSteps; ++i) {
    const double v = static_cast<double>(i) / (kEncodeSteps - 1);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    out->encode[i] = static_cast<std::uint8_t>(std::clamp(e, 0.0, 1.0) * 255.0 + 0.5);
  }
  return out;
}

// A conversion that moves no sample of a 9 x 9 x 9 grid by more than one step is the identity for
// every purpose of an 8-bit copy.
template <class Apply>
bool is_identity(Apply&& apply) {
  constexpr int kSteps = 9;
  std::vector<std::uint8_t> in;
  in.reserve(kSteps * kSteps * kSteps * 4);
  for (int r = 0; r < kSteps; ++r) {
    for (int g = 0; g < kSteps; ++g) {
      for (int b = 0; b < kSteps; ++b) {
        for (const int v : {r, g, b})
          in.push_back(static_cast<std::uint8_t>(v * 255 / (kSteps - 1)));
        in.push_back(255);
      }
    }
  }
  std::vector<std::uint8_t> out = in;
  apply(out.data(), kSteps * kSteps * kSteps);
  for (std::size_t i = 0; i < in.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(int{in[i + c]} - int{out[i + c]}) > 1) return false;
    }
  }
  return true;
}

// A matrix/curves profile needs no LittleCMS transform at all, which saves building one (some
// milliseconds, as much as converting a whole copy).
Conversion make_conversion(std::span<const std::uint8_t> icc) {
  Conversion out{{icc.begin(), icc.end()}, nullptr, nullptr};
  ProfilePtr source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return out;
  ProfilePtr srgb(cmsCreate_sRGBProfile());
  if (!srgb) return out;
  if (auto fast = matrix_shaper(source.get(), srgb.get())) {
    const auto apply = [&](std::uint8_t* px, std::size_t n) { fast->apply(px, n); };
    if (!is_identity(apply)) out.matrix_shaper = std::move(fast);
    return out;
  }
  // No one-pixel cache: the same transform serves transforms running at once on other threads.
  TransformPtr transform(cmsCreateTransform(source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8,
                                            INTENT_PERCEPTUAL,
                                            cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE));
  if (!transform) return out;
  const auto apply = [&](std::uint8_t* px, std::size_t n) {
    cmsDoTransform(transform.get(), px, px, static_cast<cmsUInt32Number>(n));
  };
  if (!is_identity(apply)) out.transform = std::move(transform);
  return out;
}

// The conversion for `icc`, made once. Shared: one dropped from the list while a picture is
// being converted stays alive until that conversion ends.
std::shared_ptr<const Conversion> conversion_for(std::span<const std::uint8_t> icc) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const Conversion>> kept;
  const std::scoped_lock lock(mutex);
  const auto same = [&](const auto& c) { return std::ranges::equal(c->icc, icc); };
  if (auto it = std::ranges::find_if(kept, same); it != kept.end()) return *it;
  auto made = std::make_shared<const Conversion>(make_conversion(icc));
  if (kept.size() == kKeptProfiles) kept.erase(kept.begin());
  kept.push_back(made);
  return made;
}

}  // namespace

bool converts_colour(std::span<const std::uint8_t> icc) {
  if (icc.empty()) return false;
  const auto conversion = conversion_for(icc);
  return conversion->transform != nullptr || conversion->matrix_shaper != nullptr;
}

void convert_to_srgb(RgbaImage& image, std::span<const std::uint8_t> icc) {
  convert_to_srgb(image.pixels.data(), std::size_t{image.width} * image.height, icc);
}

void convert_to_srgb(std::uint8_t* data, std::size_t pixels, std::span<const std::uint8_t> icc) {
  if (icc.empty() || pixels == 0) return;
  const auto conversion = conversion_for(icc);
  cmsHTRANSFORM transform = conversion->transform.get();
  const MatrixShaper* fast = conversion->matrix_shaper.get();
  if (transform == nullptr && fast == nullptr) return;
  const auto run = [&](std::size_t from, std::size_t to) {
    if (fast != nullptr) return fast->apply(data + from * 4, to - from);
    cmsDoTransform(transform, data + from * 4, data + from * 4,
                   static_cast<cmsUInt32Number>(to - from));
  };
  if (pixels < kThreadedPixels) return run(0, pixels);
  const std::size_t half = pixels / 2;
  std::jthread other([&] { run(half, pixels); });
  run(0, half);
}

std::span<const std::uint8_t> srgb_profile() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> out;
    ProfilePtr srgb(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    if (!srgb || !cmsSaveProfileToMem(srgb.get(), nullptr, &size)) return out;
    out.resize(size);
    if (!cmsSaveProfileToMem(srgb.get(), out.data(), &size)) out.clear();
    return out;
  }();
  return bytes;
}

}  // namespace lumeno::image
