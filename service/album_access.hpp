// Who may do what with an album: the caller's role in it (the owner, or a member as editor or
// viewer), the album PIN that everyone but the owner presents in "x-album-pin", and the album's
// settings as they apply: the album's own value, else its event's rule default, else the built-in
// default. Public visitors (share links, event links) meet the same PIN and settings here.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api.hpp"

namespace svc {

enum class AlbumRole { Viewer, Editor, Owner };

std::string_view roleName(AlbumRole role);
// "viewer" or "editor": the roles a member can be given.
std::optional<AlbumRole> memberRole(std::string_view name);

struct AlbumGrant {
  std::string albumId;
  std::string ownerId;
  std::string name;
  AlbumRole role = AlbumRole::Viewer;
  bool pinRequired = false;
};

// The user's standing in the album; nothing when the album does not exist or the user has no role
// in it (both are answered as "not found", so ids cannot be probed).
std::optional<AlbumGrant> albumGrant(Service& svc, const std::string& albumId,
                                     const std::string& userId);

ApiError albumNotFound();
ApiError albumPinRequired(bool pinGiven);

// The caller's grant, with the album PIN checked for everyone but the owner.
[[nodiscard]] std::expected<AlbumGrant, ApiError> albumForCaller(Context& c,
                                                                 const std::string& albumId);
// The caller's grant when the caller owns the album (members are told it does not exist to
// change, unlike strangers: they get FORBIDDEN, because they can see it).
[[nodiscard]] std::expected<AlbumGrant, ApiError> ownedAlbum(Context& c,
                                                             const std::string& albumId);

// Checks the "x-album-pin" header against the album's PIN. `who` names the one guessing (a user
// id, or the address of an anonymous visitor) for the limit on wrong tries.
std::optional<ApiError> checkAlbumPin(Context& c, const std::string& albumId,
                                      const std::string& who);

// Wrong PINs allowed per album and guesser (`limitKey`) in kPinWindow; at the limit every check
// is refused with RATE_LIMITED, the correct PIN included, until the oldest wrong one ages out.
inline constexpr std::size_t kPinAttempts = 10;
inline constexpr std::chrono::seconds kPinWindow{15 * 60};

// A PIN against its argon2 hash, within the attempt limit of `limitKey` (see kPinAttempts).
// Correct answers are remembered in memory (keyed by a MAC of the guesser, hash and PIN), because
// a member's every request carries the PIN and argon2 is slow on purpose; wrong ones are refused
// with `wrong`.
std::optional<ApiError> verifyPinLimited(Service& svc, const std::string& pinHash,
                                         const std::string& pin, const std::string& limitKey,
                                         const ApiError& wrong);

struct AlbumSettings {
  std::string uploadPolicy = "owner";
  bool anyoneCanEditMeta = false;
  bool allowDownload = true;
  bool allowReshare = false;
  std::string photoVisibility = "all";
  bool allowAnonView = true;
  bool hideFileNames = false;
  std::string viewPlatform = "all";
  bool bulkDownloadEnabled = false;
  bool bulkDownloadPinRequired = false;
  bool joinPinRequired = false;
  std::string joinRole = "viewer";
};

AlbumSettings albumSettings(Service& svc, const std::string& albumId);

// Confirmed files in the album, outside the trash.
std::int64_t albumPhotoCount(Service& svc, const std::string& albumId);

// Only public albums reach anyone through a link, a code or an event page; a private one is seen
// by its owner and the members the owner added, nobody else.
bool albumIsPublic(Service& svc, const std::string& albumId);

bool canUpload(AlbumRole role, const AlbumSettings& s);
bool canReshare(AlbumRole role, const AlbumSettings& s);
bool canDownload(AlbumRole role, const AlbumSettings& s);

}  // namespace svc
