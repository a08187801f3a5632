// Comparing faces: how descriptors are stored, their distance, and where "the same person" ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "face_process.hpp"

namespace svc::faces {

// Euclidean distance below which two descriptors are taken for the same person. Measured on the
// sample photos that ship with the model's package (bench/service/faces.py): copies of one face
// that were cropped, shrunk, darkened, mirrored, turned or recompressed lie at 0.15 to 0.34 from
// it, faces in a mirrored, brighter copy of a whole group photo at 0.31 and 0.42 (0.57 for one cut
// by the copy's edge), while two different people in those group photos come as close as 0.45.
// The model's authors suggest 0.6, which here would show guests strangers' photos; showing someone
// a stranger's photo is worse than missing one of theirs, so the line sits below the closest
// strangers.
inline constexpr double kSameFaceDistance = 0.42;

double distance(const Descriptor& a, const Descriptor& b);

// Shown to people as a match percentage: 1 at distance 0, 0 at twice the threshold and beyond.
double similarity(double distance);

// Stored as 256 lower-case hex digits per float (little-endian float32 bytes, 1024 in all).
std::string encodeDescriptor(const Descriptor& descriptor);
std::optional<Descriptor> decodeDescriptor(std::string_view text);

// The face a selfie is about: the largest one in it.
std::optional<Descriptor> mainFace(const std::vector<Face>& faces);

}  // namespace svc::faces
