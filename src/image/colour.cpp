// convert_to_srgb on LittleCMS: one transform per distinct profile, kept for the photos after it
// (a shoot shares one profile), tried on a grid first so that profiles that are sRGB under another
// name cost nothing per pixel. Large pictures are converted on two threads.
#include "image/colour.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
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

struct Conversion {
  std::vector<std::uint8_t> icc;
  TransformPtr transform;  // null: the pixels stay as they are
};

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

TransformPtr make_transform(std::span<const std::uint8_t> icc) {
  ProfilePtr source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return nullptr;
  ProfilePtr srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  // No one-pixel cache: the same transform serves transforms running at once on other threads.
  TransformPtr transform(cmsCreateTransform(source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8,
                                            INTENT_PERCEPTUAL,
                                            cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE));
  if (!transform || is_identity(transform.get())) return nullptr;
  return transform;
}

// The conversion for `icc`, made once. Shared: one dropped from the list while a picture is
// being converted stays alive until that conversion ends.
std::shared_ptr<const Conversion> conversion_for(std::span<const std::uint8_t> icc) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const Conversion>> kept;
  const std::scoped_lock lock(mutex);
  const auto same = [&](const auto& c) { return std::ranges::equal(c->icc, icc); };
  if (auto it = std::ranges::find_if(kept, same); it != kept.end()) return *it;
  auto made =
      std::make_shared<const Conversion>(Conversion{{icc.begin(), icc.end()}, make_transform(icc)});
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
  const auto run = [&](std::size_t from, std::size_t to) {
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
