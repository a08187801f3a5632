// Album roles, the PIN gate and the settings in force.
#include "album_access.hpp"

#include <unordered_set>

#include "crypto.hpp"
#include "password_hashing.hpp"

namespace svc {
namespace {

// Verified PINs, as MACs; cleared wholesale when large (the cost is one slow check each).
struct PinMemo {
  // Guards the set, which all requests in the process share.
  std::mutex mutex;
  // Each key covers the limit key, the stored hash and the PIN. A changed PIN has a new hash, so
  // entries for the old one simply stop matching.
  std::unordered_set<std::string> verified;
};

PinMemo& pinMemo() {
  // Created on first use, which the language makes thread-safe, and kept until the process ends.
  static PinMemo memo;
  return memo;
}

// Nothing when the album has no PIN (or does not exist).
std::optional<std::string> albumPinHash(Service& svc, const std::string& albumId) {
  auto row = svc.db.query("SELECT pin_hash FROM albums WHERE id = ?1", albumId);
  if (!row.step()) return std::nullopt;
  return row.optional_text(0);
}

}  // namespace

std::string_view roleName(AlbumRole role) {
  switch (role) {
    case AlbumRole::Owner:
      return "owner";
    case AlbumRole::Editor:
      return "editor";
    case AlbumRole::Viewer:
      break;
  }
  // Viewer shares this return with any value outside the enum, so an unexpected role is named as
  // the weakest one.
  return "viewer";
}

std::optional<AlbumRole> memberRole(std::string_view name) {
  if (name == "viewer") return AlbumRole::Viewer;
  if (name == "editor") return AlbumRole::Editor;
  // "owner" is refused as well: ownership comes from the album's own row and is not a member role.
  return std::nullopt;
}

std::optional<AlbumGrant> albumGrant(Service& svc, const std::string& albumId,
                                     const std::string& userId) {
  auto row = svc.db.query(
      "SELECT a.owner_id, a.name, a.pin_hash IS NOT NULL, m.role FROM albums a "
      "LEFT JOIN album_members m ON m.album_id = a.id AND m.user_id = ?2 WHERE a.id = ?1",
      albumId, userId);
  if (!row.step()) return std::nullopt;
  // The grant starts as the owner's and is lowered below for members. The owner needs no row in
  // album_members, hence the left join.
  AlbumGrant grant{albumId, row.text(0), row.text(1), AlbumRole::Owner, row.integer(2) != 0};
  if (grant.ownerId == userId) return grant;
  // No member row gives the same empty result as a missing album, so callers cannot tell the two
  // apart.
  if (row.is_null(3)) return std::nullopt;
  // A stored role that memberRole does not know counts as viewer, so bad data grants the least.
  grant.role = memberRole(row.text(3)).value_or(AlbumRole::Viewer);
  return grant;
}

ApiError albumNotFound() {
  return err::notFound("Album not found.");
}

ApiError albumPinRequired(bool pinGiven) {
  return {403, "ALBUM_PIN_REQUIRED",
          pinGiven ? "That PIN is not right. Try again." : "This album is protected by a PIN."};
}

std::expected<AlbumGrant, ApiError> albumForCaller(Context& c, const std::string& albumId) {
  auto grant = albumGrant(c.svc, albumId, c.me().userId);
  if (!grant) return std::unexpected(albumNotFound());
  // Only members of an album with a PIN are checked; its owner passes without one.
  if (grant->role != AlbumRole::Owner && grant->pinRequired) {
    if (auto refused = checkAlbumPin(c, albumId, c.me().userId)) return std::unexpected(*refused);
  }
  return *grant;
}

// Skips the PIN because only the owner can succeed. A stranger gets "not found", while a member,
// who knows the album exists, gets a 403.
std::expected<AlbumGrant, ApiError> ownedAlbum(Context& c, const std::string& albumId) {
  auto grant = albumGrant(c.svc, albumId, c.me().userId);
  if (!grant) return std::unexpected(albumNotFound());
  if (grant->role != AlbumRole::Owner)
    return std::unexpected(err::forbidden("Only the album's owner can do this."));
  return *grant;
}

std::optional<ApiError> checkAlbumPin(Context& c, const std::string& albumId,
                                      const std::string& who) {
  const auto pinHash = albumPinHash(c.svc, albumId);
  if (!pinHash) return std::nullopt;
  const auto pin = c.req.get_header_value("x-album-pin");
  // A request without the header is told that a PIN is needed and uses up no attempt.
  if (pin.empty()) return albumPinRequired(false);
  // The limit key joins album and caller, so one member's wrong guesses do not lock out the
  // others.
  return verifyPinLimited(c.svc, *pinHash, pin, "album-pin:" + albumId + ":" + who,
                          albumPinRequired(true));
}

std::optional<ApiError> verifyPinLimited(Service& svc, const std::string& pinHash,
                                         const std::string& pin, const std::string& limitKey,
                                         const ApiError& wrong) {
  // Every guess takes an attempt before it is checked, so neither a correct PIN after the limit
  // nor a burst of guesses in parallel gets past it; a correct PIN gives its attempt back.
  if (!svc.limiter.allow(limitKey, kPinAttempts, kPinWindow)) return err::rateLimited();
  auto& memo = pinMemo();
  const auto key = crypto::hmacHex(svc.secret, "pin\n" + limitKey + "\n" + pinHash + "\n" + pin);
  {
    // The lock covers only the lookup. The slow hash check below runs without it, so one caller's
    // check does not hold up the rest; two parallel first checks of one PIN may both run, and the
    // second insert changes nothing.
    std::lock_guard guard(memo.mutex);
    if (memo.verified.contains(key)) {
      svc.limiter.refund(limitKey);
      return std::nullopt;
    }
  }
  // An overlong PIN is refused without the cost of hashing it, and its attempt stays spent.
  if (pin.size() > 64) return wrong;
  const auto matches = secretMatches(svc, pinHash, pin);
  if (!matches) {
    svc.limiter.refund(limitKey);  // not checked, so not a guess
    return matches.error();
  }
  // Here the PIN was really checked and failed, so the attempt is not given back.
  if (!*matches) return wrong;
  svc.limiter.refund(limitKey);
  std::lock_guard guard(memo.mutex);
  // Cleared before the insert, so the PIN just verified is kept: at 10,001 entries the set empties
  // and then holds one.
  if (memo.verified.size() > 10000) memo.verified.clear();
  memo.verified.insert(key);
  return std::nullopt;
}

// Each setting an event can default is taken from the album first, then the event, then the
// literal. With allow_download null in the album and 0 in the event, the result is 0; with 1 in
// the album, the event is ignored.
AlbumSettings albumSettings(Service& svc, const std::string& albumId) {
  // The five settings an event can default are NULL in album_settings until the album sets them.
  auto row = svc.db.query(
      "SELECT s.upload_policy, s.anyone_can_edit_meta, COALESCE(s.allow_download, "
      "e.allow_download, 1), s.allow_reshare, COALESCE(s.photo_visibility, e.photo_visibility, "
      "'all'), COALESCE(s.allow_anon_view, e.allow_anon_view, 1), COALESCE(s.hide_file_names, "
      "e.hide_file_names, 0), COALESCE(s.view_platform, e.view_platform, 'all'), "
      "s.bulk_download_enabled, s.bulk_download_pin_hash IS NOT NULL, s.join_pin_hash IS NOT "
      "NULL, s.join_role, s.album_id IS NOT NULL "
      "FROM albums a LEFT JOIN album_settings s ON s.album_id = a.id "
      "LEFT JOIN event_albums ea ON ea.album_id = a.id LEFT JOIN events e ON e.id = ea.event_id "
      "WHERE a.id = ?1",
      albumId);
  AlbumSettings s;
  // An album that does not exist gets the struct's own defaults, not an error.
  if (!row.step()) return s;
  // Without a settings row these columns are null, so they are read only when the row exists;
  // otherwise the struct's defaults stand. The COALESCE columns above always have a value.
  const bool own = row.integer(12) != 0;
  s.allowDownload = row.integer(2) != 0;
  s.photoVisibility = row.text(4);
  s.allowAnonView = row.integer(5) != 0;
  s.hideFileNames = row.integer(6) != 0;
  s.viewPlatform = row.text(7);
  if (own) {
    s.uploadPolicy = row.text(0);
    s.anyoneCanEditMeta = row.integer(1) != 0;
    s.allowReshare = row.integer(3) != 0;
    s.bulkDownloadEnabled = row.integer(8) != 0;
    s.bulkDownloadPinRequired = row.integer(9) != 0;
    s.joinPinRequired = row.integer(10) != 0;
    s.joinRole = row.text(11);
  }
  return s;
}

std::int64_t albumPhotoCount(Service& svc, const std::string& albumId) {
  auto row = svc.db.query(
      "SELECT COUNT(*) FROM files WHERE album_id = ?1 AND status = 'ready' AND deleted_at IS NULL",
      albumId);
  // COUNT without GROUP BY always yields one row, 0 for an empty album, so the step needs no test.
  row.step();
  return row.integer(0);
}

bool canUpload(AlbumRole role, const AlbumSettings& s) {
  // Editors and viewers are treated alike here: for anyone but the owner, the album's policy alone
  // decides.
  return role == AlbumRole::Owner || s.uploadPolicy == "participants";
}

bool albumIsPublic(Service& svc, const std::string& albumId) {
  auto row = svc.db.query("SELECT visibility = 'public' FROM albums WHERE id = ?1", albumId);
  // A missing album counts as not public.
  return row.step() && row.integer(0) != 0;
}

bool canReshare(AlbumRole role, const AlbumSettings& s) {
  return role == AlbumRole::Owner || s.allowReshare;
}

bool canDownload(AlbumRole role, const AlbumSettings& s) {
  return role == AlbumRole::Owner || s.allowDownload;
}

}  // namespace svc
