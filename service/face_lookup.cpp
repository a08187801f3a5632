// Matching one face against the stored descriptors of a set of photos.
#include "face_lookup.hpp"

#include <algorithm>
#include <map>

namespace svc::faces {

// Compares one face with the stored descriptors in a scope and returns the matching photos,
// closest first. The database narrows the photos down, while decoding and measuring happen here,
// row by row. The scope becomes part of the SQL, so it must be a fixed condition; only its
// parameter is bound.
std::vector<Match> photosWithFace(Database& db, const Descriptor& face, std::string_view scope,
                                  const std::string& scopeParam) {
  auto rows = db.query(
      std::string("SELECT d.file_id, d.descriptor FROM face_descriptors d JOIN files f ON f.id = "
                  "d.file_id WHERE ") +
          std::string(scope) +
          " AND f.status = 'ready' AND f.deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM "
          "scan_sessions s WHERE s.selfie_file_id = f.id AND s.photo_kept = 0)",
      scopeParam);
  // A photo has a row per stored face: distances of 0.40 and 0.30 give one match at 0.30.
  std::map<std::string, double> nearest;
  while (rows.step()) {
    const auto descriptor = decodeDescriptor(rows.text(1));
    if (!descriptor) continue;
    const double d = distance(face, *descriptor);
    if (d >= kSameFaceDistance) continue;
    auto [it, added] = nearest.emplace(rows.text(0), d);
    if (!added) it->second = std::min(it->second, d);
  }
  std::vector<Match> matches;
  for (auto& [fileId, d] : nearest) matches.push_back({fileId, d});
  // Equal distances fall back to the file id, keeping the order stable.
  std::ranges::sort(matches, [](const Match& a, const Match& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.fileId < b.fileId;
  });
  return matches;
}

// Also empty when the stored text can't be decoded.
std::optional<Descriptor> enrolledFace(Database& db, const std::string& userId) {
  auto row = db.query("SELECT descriptor FROM face_enrolments WHERE user_id = ?1", userId);
  if (!row.step()) return std::nullopt;
  return decodeDescriptor(row.text(0));
}

}  // namespace svc::faces
