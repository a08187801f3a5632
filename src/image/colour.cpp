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

constexpr std::size_t kEncodeSteps = 16384;  // linear light to sRGB: fine enough near black

// A matrix/curves source converted to sRGB as LittleCMS's own matrix-shaper path does it:
// each channel to linear light by its curve, one 3x3 matrix through the D50 connection space
// into linear sRGB, clipped, then the sRGB curve.
struct MatrixShaper {
  std::array<std::array<float, 256>, 3> linear{};
  std::array<float, 9> matrix{};
  std::array<std::uint8_t, kEncodeSteps> encode{};

  void apply(std::uint8_t* rgba, std::size_t pixels) const {
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
      const float r = linear[0][rgba[0]], g = linear[1][rgba[1]], b = linear[2][rgba[2]];
      for (std::size_t c = 0; c < 3; ++c) {
        const float v = matrix[c * 3] * r + matrix[c * 3 + 1] * g + matrix[c * 3 + 2] * b;
        const float clipped = std::clamp(v, 0.0f, 1.0f);
        rgba[c] = encode[static_cast<std::size_t>(clipped * (kEncodeSteps - 1) + 0.5f)];
      }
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
      out->matrix[r * 3 + c] = static_cast<float>(v);
    }
  }
  const cmsTagSignature trcs[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (std::size_t c = 0; c < 3; ++c) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, trcs[c]));
    if (curve == nullptr) return nullptr;
    for (std::size_t v = 0; v < 256; ++v) {
      out->linear[c][v] = cmsEvalToneCurveFloat(curve, static_cast<float>(v) / 255.0f);
    }
  }
  const auto* srgb_curve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
  if (srgb_curve == nullptr) return nullptr;
  const CPtr<cmsToneCurve, cmsFreeToneCurve> encode(cmsReverseToneCurve(srgb_curve));
  if (!encode) return nullptr;
  for (std::size_t i = 0; i < kEncodeSteps; ++i) {
    const float v = cmsEvalToneCurveFloat(
        encode.get(), static_cast<float>(i) / static_cast<float>(kEncodeSteps - 1));
    out->encode[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  }
  return out;
}

// A transform that moves no sample of a 9 x 9 x 9 grid by more than one step is the identity for
// every purpose of an 8-bit copy.
bool is_identity(cmsHTRANSFORM transform) {
  constexpr int kSteps = 9;
  std::vector<std::uint8_t> in, out(kSteps * kSteps * kSteps * 4);
  in.reserve(out.size());
  for (int r = 0; r < kSteps; ++r) {
    for (int g = 0; g < kSteps; ++g) {
      for (int b = 0; b < kSteps; ++b) {
        for (const int v : {r, g, b})
          in.push_back(static_cast<std::uint8_t>(v * 255 / (kSteps - 1)));
        in.push_back(255);
      }
    }
  }
  cmsDoTransform(transform, in.data(), out.data(), kSteps * kSteps * kSteps);
  for (std::size_t i = 0; i < in.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(int{in[i + c]} - int{out[i + c]}) > 1) return false;
    }
  }
  return true;
}

Conversion make_conversion(std::span<const std::uint8_t> icc) {
  Conversion out{{icc.begin(), icc.end()}, nullptr, nullptr};
  ProfilePtr source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return out;
  ProfilePtr srgb(cmsCreate_sRGBProfile());
  if (!srgb) return out;
  // No one-pixel cache: the same transform serves transforms running at once on other threads.
  TransformPtr transform(cmsCreateTransform(source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8,
                                            INTENT_PERCEPTUAL,
                                            cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE));
  if (!transform || is_identity(transform.get())) return out;
  out.transform = std::move(transform);
  out.matrix_shaper = matrix_shaper(source.get(), srgb.get());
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
  return !icc.empty() && conversion_for(icc)->transform != nullptr;
}

void convert_to_srgb(RgbaImage& image, std::span<const std::uint8_t> icc) {
  if (icc.empty() || image.pixels.empty()) return;
  const auto conversion = conversion_for(icc);
  cmsHTRANSFORM transform = conversion->transform.get();
  if (transform == nullptr) return;
  const std::size_t pixels = std::size_t{image.width} * image.height;
  std::uint8_t* data = image.pixels.data();
  const MatrixShaper* fast = conversion->matrix_shaper.get();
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
