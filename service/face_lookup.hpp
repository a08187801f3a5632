// Which stored photos show a given face: the descriptors of a set of photos compared with one
// face. Scans, and the "photos of you" views of shares and event links, ask the same way.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api.hpp"
#include "face_match.hpp"

namespace svc::faces {

struct Match {
  std::string fileId;
  double distance = 0;
};

// The photos in scope, closest first, whose nearest face lies under the threshold. `scope` is a
// condition on `files f` with one parameter, ?1 (`scopeParam`); selfies taken for a scan or an
// enrolment never match.
std::vector<Match> photosWithFace(Database& db, const Descriptor& face, std::string_view scope,
                                  const std::string& scopeParam);

// The enrolled face of a user, if any.
std::optional<Descriptor> enrolledFace(Database& db, const std::string& userId);

// Scopes for photosWithFace.
inline constexpr std::string_view kLibraryScope = "f.owner_id = ?1";
inline constexpr std::string_view kAlbumScope = "f.album_id = ?1";

}  // namespace svc::faces
