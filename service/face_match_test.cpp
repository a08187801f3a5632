// The stored form of descriptors, distances and the choice of a selfie's face.
#include "face_match.hpp"

#include <gtest/gtest.h>

namespace {

using svc::faces::Descriptor;

// Checks the stored form, the distance measures and the choice of a selfie's face, using
// descriptors filled with one value where their content doesn't matter.
Descriptor filled(float value) {
  Descriptor d;
  d.fill(value);
  return d;
}

TEST(FaceMatchTest, DescriptorsSurviveTheirStoredForm) {
  Descriptor d;
  // Gives each position its own value, negative ones included, so swapped or lost numbers would
  // show.
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<float>(i) * -0.013f + 0.25f;
  const auto text = svc::faces::encodeDescriptor(d);
  EXPECT_EQ(text.size(), 1024u);
  EXPECT_EQ(svc::faces::decodeDescriptor(text), d);
}

TEST(FaceMatchTest, MalformedStoredDescriptorsAreRefused) {
  const auto good = svc::faces::encodeDescriptor(filled(0.5f));
  auto upper = good;
  // A valid hex digit but for its case, so this fails only because lower case is required.
  upper[0] = 'A';
  // 0x7fc00000 little-endian: a NaN in the first number.
  const auto nan = "0000c07f" + good.substr(8);
  for (const auto& text : {std::string(), good.substr(1), good + "0", upper, nan}) {
    EXPECT_FALSE(svc::faces::decodeDescriptor(text).has_value()) << text.substr(0, 16);
  }
}

TEST(FaceMatchTest, DistanceAndSimilarity) {
  // Each of the 128 numbers 0.05 apart: sqrt(128 * 0.0025) = 0.566.
  EXPECT_NEAR(svc::faces::distance(filled(0.1f), filled(0.15f)), 0.5657, 1e-3);
  EXPECT_EQ(svc::faces::distance(filled(0.3f), filled(0.3f)), 0.0);
  EXPECT_EQ(svc::faces::similarity(0), 1.0);
  // The threshold itself is halfway down the scale, not at its end.
  EXPECT_NEAR(svc::faces::similarity(svc::faces::kSameFaceDistance), 0.5, 1e-9);
  EXPECT_EQ(svc::faces::similarity(5), 0.0);
}

// The areas are 1600, 16800 and 7800. The last box is wider than the second, so choosing by width
// would fail.
TEST(FaceMatchTest, TheSelfieIsAboutItsLargestFace) {
  std::vector<svc::faces::Face> faces(3);
  faces[0].box = {0, 0, 40, 40};
  faces[1].box = {50, 0, 120, 140};
  faces[1].descriptor = filled(0.7f);
  faces[2].box = {10, 10, 130, 60};
  EXPECT_EQ(svc::faces::mainFace(faces), filled(0.7f));
  EXPECT_FALSE(svc::faces::mainFace({}).has_value());
}

}  // namespace
