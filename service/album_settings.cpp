// An album's settings (read by anyone in the album, saved by the owner), with the join and
// bulk-download PINs, and each person's own preferences for an album (favourite, hidden from the
// shared list).
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "activity.hpp"
#include "album_access.hpp"
#include "password_hashing.hpp"
#include "routes.hpp"

namespace svc {
namespace {

// Serves two kinds of album state: settings kept in one row per album, and preferences kept per
// person. A settings save checks the table-driven fields against kFields, makes sure the row
// exists, updates one column per field sent, then handles the two PINs in the same transaction.
// Replies are built from a fresh read after the writes, through settingsJson or prefsJson. PINs
// are stored as hashes, and settingsJson reports only whether one is required.
json settingsJson(const AlbumSettings& s, AlbumRole role) {
  return {{"myRole", roleName(role)},
          {"uploadPolicy", s.uploadPolicy},
          {"anyoneCanEditMeta", s.anyoneCanEditMeta},
          {"allowDownload", s.allowDownload},
          {"allowReshare", s.allowReshare},
          {"photoVisibility", s.photoVisibility},
          {"allowAnonView", s.allowAnonView},
          {"hideFileNames", s.hideFileNames},
          {"viewPlatform", s.viewPlatform},
          {"bulkDownloadEnabled", s.bulkDownloadEnabled},
          {"bulkDownloadPinRequired", s.bulkDownloadPinRequired},
          {"joinPinRequired", s.joinPinRequired},
          {"joinRole", s.joinRole}};
}

// A setting of the request: its JSON key, its column, and the values it may take (empty: a
// boolean). `inherited` settings can come from the album's event until the album sets them.
struct Field {
  const char* key;
  const char* column;
  // Unused slots are null, and a null first slot is what marks the setting as a boolean.
  std::array<const char*, 3> values;
  bool inherited;
};

// Column names come from this fixed table only, never from the request.
constexpr std::array<Field, 10> kFields = {{
    {"uploadPolicy", "upload_policy", {"owner", "participants", nullptr}, false},
    {"anyoneCanEditMeta", "anyone_can_edit_meta", {}, false},
    {"allowDownload", "allow_download", {}, true},
    {"allowReshare", "allow_reshare", {}, false},
    {"photoVisibility", "photo_visibility", {"all", "face_only", nullptr}, true},
    {"allowAnonView", "allow_anon_view", {}, true},
    {"hideFileNames", "hide_file_names", {}, true},
    {"viewPlatform", "view_platform", {"all", "mobile", "web"}, true},
    {"bulkDownloadEnabled", "bulk_download_enabled", {}, false},
    {"joinRole", "join_role", {"viewer", "editor", nullptr}, false},
}};

// A JSON null passes neither branch, so a request cannot use it to unset one of these settings.
bool allowed(const Field& f, const json& value) {
  if (f.values[0] == nullptr) return value.is_boolean();
  if (!value.is_string()) return false;
  const auto text = value.get<std::string>();
  // The null test must come first: comparing a std::string with a null pointer is undefined
  // behaviour.
  return std::any_of(f.values.begin(), f.values.end(),
                     [&](const char* v) { return v != nullptr && text == v; });
}

// The PIN's column value from the body's `key`: its argon2 hash, or NULL to remove it. Made before
// the caller's transaction, so that hashing runs outside the service lock.
[[nodiscard]] std::expected<std::optional<std::string>, ApiError> pinColumnValue(Context& c,
                                                                                 const char* key) {
  const auto& value = c.body[key];
  if (value.is_null()) return std::nullopt;
  const auto pin = value.is_string() ? value.get<std::string>() : std::string();
  const bool digits =
      std::all_of(pin.begin(), pin.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  if (pin.size() < 4 || pin.size() > 6 || !digits)
    return std::unexpected(err::validation(std::string(key) + ": use 4 to 6 digits."));
  auto hashed = hashSecret(c.svc, pin);
  if (!hashed) return std::unexpected(hashed.error());
  return *hashed;
}

Result readSettings(Context& c) {
  auto grant = albumForCaller(c, c.param(1));
  if (!grant) return std::unexpected(grant.error());
  return Reply{settingsJson(albumSettings(c.svc, grant->albumId), grant->role)};
}

Result saveSettings(Context& c) {
  auto grant = ownedAlbum(c, c.param(1));
  if (!grant) return std::unexpected(grant.error());
  const auto id = grant->albumId;
  auto& db = c.svc.db;
  for (const auto& f : kFields) {
    if (c.body.contains(f.key) && !allowed(f, c.body[f.key]))
      return std::unexpected(err::validation(std::string("Invalid value for ") + f.key + "."));
  }
  struct PinColumn {
    const char* key;
    const char* column;
    std::optional<std::string> hash;
  };
  std::vector<PinColumn> pins;
  for (const auto& [key, column] : {std::pair{"joinPin", "join_pin_hash"},
                                    std::pair{"bulkDownloadPin", "bulk_download_pin_hash"}}) {
    if (!c.body.contains(key)) continue;
    auto hash = pinColumnValue(c, key);
    if (!hash) return std::unexpected(hash.error());
    pins.push_back({key, column, std::move(*hash)});
  }
  // Hashing let other requests run: the album may have gone, or changed hands, meanwhile.
  if (!pins.empty()) {
    grant = ownedAlbum(c, c.param(1));
    if (!grant) return std::unexpected(grant.error());
  }
  const auto before = settingsJson(albumSettings(c.svc, id), grant->role);
  Transaction tx(db);
  db.exec("INSERT OR IGNORE INTO album_settings (album_id, updated_at) VALUES (?1, ?2)", id,
          nowMs());
  for (const auto& f : kFields) {
    if (!c.body.contains(f.key)) continue;
    const auto& value = c.body[f.key];
    const std::string sql =
        std::string("UPDATE album_settings SET ") + f.column + " = ?1 WHERE album_id = ?2";
    if (f.inherited) {
      // The screen sends every setting on each save: a value equal to what the album already
      // inherits stays inherited, so later changes to the event's defaults still reach it.
      auto own = db.query(std::string("SELECT ") + f.column +
                              " IS NOT NULL FROM album_settings WHERE album_id = ?1",
                          id);
      const bool hasOwn = own.step() && own.integer(0) != 0;
      if (!hasOwn && value == before[f.key]) continue;
    }
    if (value.is_boolean()) {
      db.exec(sql, value.get<bool>(), id);
    } else {
      db.exec(sql, value.get<std::string>(), id);
    }
  }
  for (const auto& pin : pins) {
    db.exec(std::string("UPDATE album_settings SET ") + pin.column + " = ?1 WHERE album_id = ?2",
            pin.hash, id);
  }
  db.exec("UPDATE album_settings SET updated_at = ?1 WHERE album_id = ?2", nowMs(), id);
  recordActivity(c, "album.update", "album", id);
  tx.commit();
  return Reply{settingsJson(albumSettings(c.svc, id), grant->role)};
}

// The favourite mark lives in two places: on the album row for its owner, in album_prefs for
// everyone else. savePrefs makes the same split when writing, so both must change together.
json prefsJson(Service& svc, const AlbumGrant& grant, const std::string& userId) {
  if (grant.role == AlbumRole::Owner) {
    auto row = svc.db.query("SELECT is_favorite FROM albums WHERE id = ?1", grant.albumId);
    row.step();
    return {{"isFavorite", row.integer(0) != 0}, {"hidden", false}};
  }
  auto row = svc.db.query(
      "SELECT is_favorite, hidden FROM album_prefs WHERE album_id = ?1 AND user_id = ?2",
      grant.albumId, userId);
  // A member who never saved a preference has no row; both marks then read as false, and no column
  // is touched.
  const bool found = row.step();
  return {{"isFavorite", found && row.integer(0) != 0}, {"hidden", found && row.integer(1) != 0}};
}

// Preferences change nothing anyone else sees, so they need no PIN.
Result savePrefs(Context& c) {
  const auto& me = c.me().userId;
  auto grant = albumGrant(c.svc, c.param(1), me);
  if (!grant) return std::unexpected(albumNotFound());
  // Both types are checked before the role is looked at, so a bad value is refused before either
  // branch writes.
  for (const auto* key : {"isFavorite", "hidden"}) {
    if (c.body.contains(key) && !c.body[key].is_boolean())
      return std::unexpected(err::validation(std::string(key) + " must be a boolean."));
  }
  auto& db = c.svc.db;
  const auto& id = grant->albumId;
  if (grant->role == AlbumRole::Owner) {
    // The owner's favourite mark is the album's own; an owner cannot hide an album from itself.
    if (c.body.contains("hidden"))
      return std::unexpected(err::validation("Only albums shared with you can be hidden."));
    if (c.body.contains("isFavorite"))
      db.exec("UPDATE albums SET is_favorite = ?1 WHERE id = ?2", c.body["isFavorite"].get<bool>(),
              id);
    return Reply{prefsJson(c.svc, *grant, me)};
  }
  Transaction tx(db);
  // Creates the row on the first save. Each key then updates only its own column, so sending
  // hidden alone keeps an earlier favourite mark.
  db.exec("INSERT OR IGNORE INTO album_prefs (album_id, user_id) VALUES (?1, ?2)", id, me);
  if (c.body.contains("isFavorite"))
    db.exec("UPDATE album_prefs SET is_favorite = ?1 WHERE album_id = ?2 AND user_id = ?3",
            c.body["isFavorite"].get<bool>(), id, me);
  if (c.body.contains("hidden"))
    db.exec("UPDATE album_prefs SET hidden = ?1 WHERE album_id = ?2 AND user_id = ?3",
            c.body["hidden"].get<bool>(), id, me);
  tx.commit();
  return Reply{prefsJson(c.svc, *grant, me)};
}

}  // namespace

// The one capture group in each path is the album id that handlers read as param(1); it stops at a
// slash, so it spans a single path segment.
void mountAlbumSettings(Router& r) {
  r.get("/albums/([^/]+)/settings", readSettings);
  r.patch("/albums/([^/]+)/settings", saveSettings);
  r.patch("/albums/([^/]+)/prefs", savePrefs);
}

}  // namespace svc
