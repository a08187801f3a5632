// Colour management over fixtures of every format with an embedded wide-gamut profile: the copy's
// colours are the sRGB of what the photo shows, checked against LittleCMS's floating-point
// conversion through Lab; and the profiles that must leave the pixels alone.
#include "image/colour.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>

#include <functional>

#include "image/decode.hpp"
#include "image/fixtures.hpp"
#include "image/format.hpp"
#include "image/upright.hpp"

namespace lumeno::image {
namespace {

using testing::Bytes;
using testing::Rgba;

// A mid green as a wide-gamut camera stores it; shown right it is about (98, 161, 85) in sRGB,
// and a copy that drops the profile without converting shows (120, 160, 90).
constexpr Rgba kStored{120, 160, 90, 255};

// CIE76 colour difference between `rgb` read in the space of `icc` and `srgb` read as sRGB.
double delta_e(const Bytes& icc, Rgba rgb, Rgba srgb) {
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  const auto to_lab = [&](cmsHPROFILE from, Rgba v) {
    cmsHTRANSFORM t =
        cmsCreateTransform(from, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    const double in[3] = {v[0] / 255.0, v[1] / 255.0, v[2] / 255.0};
    cmsCIELab out{};
    cmsDoTransform(t, in, &out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    return out;
  };
  const cmsCIELab want =
      to_lab(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())), rgb);
  const cmsCIELab got = to_lab(cmsCreate_sRGBProfile(), srgb);
  cmsCloseProfile(lab);
  return cmsDeltaE(&want, &got);
}

class Colour : public ::testing::Test {
 protected:
  std::filesystem::path dir =
      testing::temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// The centre pixel of `path` after the transform's steps within `edge`.
Rgba centre_within(const std::string& path, std::uint32_t edge) {
  auto source = decode_for_transform(path, *source_format(path));
  EXPECT_TRUE(source) << path << ": " << source.error();
  if (!source) return {};
  auto image = upright_within(*source, edge);
  EXPECT_TRUE(image) << path << ": " << image.error();
  if (!image) return {};
  const auto* p = image->row(image->height / 2) + std::size_t{image->width / 2} * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(Colour, EveryFormatsProfileIsConvertedToSrgb) {
  const Bytes wide = testing::wide_gamut_profile();
  const auto flat = testing::make_image(64, 48, [](auto, auto) { return kStored; });
  ASSERT_GT(delta_e(wide, kStored, kStored), 5.0) << "the fixture's colour shows no shift";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&, const Bytes*)> write;
  };
  const Case cases[] = {
      {"a.jpg",
       [&](const auto& p, const Bytes* icc) {
         testing::JpegOptions o;
         if (icc != nullptr) o.icc = *icc;
         testing::write_jpeg(p, flat, o);
       }},
      {"a.png",
       [&](const auto& p, const Bytes* icc) {
         testing::PngOptions o;
         if (icc != nullptr) o.icc = *icc;
         testing::write_png(p, flat, PNG_COLOR_TYPE_RGB_ALPHA, o);
       }},
      {"a.webp",
       [&](const auto& p, const Bytes* icc) {
         testing::WebPOptions o;
         if (icc != nullptr) o.icc = *icc;
         testing::write_webp(p, flat, o);
       }},
      {"a.tif",
       [&](const auto& p, const Bytes* icc) {
         testing::TiffOptions o;
         if (icc != nullptr) o.icc = *icc;
         testing::write_tiff(p, flat, o);
       }},
      {"a.heic",
       [&](const auto& p, const Bytes* icc) {
         testing::write_heic(p, flat, std::nullopt, nullptr, 0, icc);
       }},
  };
  for (const auto& c : cases) {
    if (std::string_view(c.name) == "a.heic" && !testing::heic_encoder_available()) continue;
    const auto tagged = dir / (std::string("tagged-") + c.name);
    const auto plain = dir / (std::string("plain-") + c.name);
    c.write(tagged, &wide);
    c.write(plain, nullptr);
    // Shrunk (resampled, then converted) and at full size (converted whole).
    for (const std::uint32_t edge : {32u, 64u}) {
      const Rgba got = centre_within(tagged.string(), edge);
      EXPECT_LT(delta_e(wide, kStored, got), 2.0) << c.name << " within " << edge;
      EXPECT_EQ(got[3], 255);
      // Without a profile the stored values are sRGB already.
      const Rgba untouched = centre_within(plain.string(), edge);
      for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(untouched[i], kStored[i], 2) << c.name;
    }
  }
}

// Matrix/curves profiles take our own loop: it must agree with LittleCMS's pipeline everywhere,
// out-of-gamut colours (clipped) and near-black ones included.
TEST_F(Colour, MatrixProfilesAgreeWithLittleCmsOnEveryColour) {
  const Bytes wide = testing::wide_gamut_profile();
  auto image = testing::make_image(64, 64 * 64, [](auto x, auto y) {
    return Rgba{static_cast<std::uint8_t>(x * 4 + 1), static_cast<std::uint8_t>((y % 64) * 4 + 2),
                static_cast<std::uint8_t>((y / 64) * 4 + 3), 255};
  });
  auto want = image;
  cmsHPROFILE source =
      cmsOpenProfileFromMem(wide.data(), static_cast<cmsUInt32Number>(wide.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t =
      cmsCreateTransform(source, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, 0);
  cmsDoTransform(t, want.pixels.data(), want.pixels.data(), want.width * want.height);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  convert_to_srgb(image, wide);
  int worst = 0;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    worst = std::max(worst, std::abs(int{image.pixels[i]} - int{want.pixels[i]}));
  }
  EXPECT_LE(worst, 1);
}

TEST_F(Colour, AlphaIsKeptAndOnlyRgbProfilesConvert) {
  const Bytes wide = testing::wide_gamut_profile();
  auto image = testing::make_image(4, 1, [](auto x, auto) {
    return Rgba{kStored[0], kStored[1], kStored[2], static_cast<std::uint8_t>(x * 60)};
  });
  convert_to_srgb(image, wide);
  for (std::uint32_t x = 0; x < 4; ++x) {
    const std::uint8_t* p = image.row(0) + x * 4;
    EXPECT_EQ(p[3], x * 60);
    EXPECT_LT(delta_e(wide, kStored, {p[0], p[1], p[2], 255}), 2.0);
  }

  const auto bytes_of = [](cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    return out;
  };
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  const Bytes grey = bytes_of(cmsCreateGrayProfile(cmsD50_xyY(), linear));
  cmsFreeToneCurve(linear);
  Bytes truncated = wide;
  truncated.resize(wide.size() / 2);
  Bytes scrambled = wide;
  for (std::size_t i = 128; i < scrambled.size(); ++i) scrambled[i] ^= 0x5A;
  const struct {
    const char* what;
    Bytes icc;
  } unchanged[] = {
      {"sRGB itself", Bytes(srgb_profile().begin(), srgb_profile().end())},
      {"a grey profile", grey},
      {"a truncated profile", truncated},
      {"a scrambled profile", scrambled},
      {"random bytes", Bytes(300, 0xA7)},
      {"nothing", {}},
  };
  for (const auto& c : unchanged) {
    EXPECT_FALSE(converts_colour(c.icc)) << c.what;
    auto same = testing::make_image(3, 2, testing::photo_like);
    const auto before = same.pixels;
    convert_to_srgb(same, c.icc);
    EXPECT_TRUE(same.pixels == before) << c.what;
  }
  EXPECT_TRUE(converts_colour(wide));
}

}  // namespace
}  // namespace lumeno::image
