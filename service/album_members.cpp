// An album's members: the list (for anyone in the album), adding by e-mail address, changing a
// role and removing (owner only), leaving (members), joining by a share link or album code, and
// the same list as the sharing API's per-person access.
#include "activity.hpp"
#include "album_access.hpp"
#include "keyset_page.hpp"
#include "link_guesses.hpp"
#include "public_album.hpp"
#include "query_params.hpp"
#include "routes.hpp"
#include "share_links.hpp"
#include "users.hpp"

namespace svc {
namespace {

// Ends in a space so that callers can append their WHERE clause. The column order is fixed by its
// readers: memberJson takes columns 0 to 4 by position, and kMemberKeys points at columns 4 and 0,
// so a new column belongs at the end.
constexpr const char* kMemberColumns =
    "SELECT m.user_id, u.name, u.email, m.role, m.created_at FROM album_members m "
    "JOIN users u ON u.id = m.user_id ";

json memberJson(const Statement& row) {
  return {{"userId", row.text(0)},
          {"name", row.text(1)},
          {"email", row.text(2)},
          {"role", row.text(3)},
          {"joinedAt", isoTime(row.integer(4))}};
}

// Two members can share a created_at, so the user id breaks the tie. It is unique within an album,
// which gives every row one definite place and lets a cursor neither skip nor repeat anyone. The
// numbers are column positions in kMemberColumns.
constexpr SortKey kMemberKeys[] = {{"m.created_at", 4},
                                   {"m.user_id", 0, false, SortKey::Kind::Text}};
constexpr ListOrder kMemberOrder = {"joinedAt:asc", kMemberKeys};

// A page of the album's members, oldest first, as {key: [...], nextCursor}.
Result memberPage(Context& c, const std::string& albumId, const char* key) {
  auto page = KeysetPage::read(c.req, kMemberOrder, kWholeListPage, kWholeListPage);
  if (!page) return std::unexpected(page.error());
  // The album id takes ?1 and the limit ?2, so the cursor's values start at ?3. The 3 given to
  // afterNumbered and the 3 given to bindAfter below must stay equal.
  auto rows =
      c.svc.db.query(std::string(kMemberColumns) + "WHERE m.album_id = ?1 AND " +
                         page->afterNumbered(3) + " ORDER BY " + page->orderBy() + " LIMIT ?2",
                     albumId, page->fetch());
  page->bindAfter(rows, 3);
  // Starts as an explicit array so that an album without members answers [] and not null.
  auto members = json::array();
  while (page->next(rows)) members.push_back(memberJson(rows));
  return Reply{{{key, members}, {"nextCursor", page->nextCursor()}}};
}

// Serves both as the membership test before a change and as the reply's content after one, so
// replies show what was stored.
std::optional<json> member(Service& svc, const std::string& albumId, const std::string& userId) {
  auto row = svc.db.query(std::string(kMemberColumns) + "WHERE m.album_id = ?1 AND m.user_id = ?2",
                          albumId, userId);
  if (!row.step()) return std::nullopt;
  return memberJson(row);
}

ApiError noMember() {
  return err::notFound("Member not found.");
}

// With `required` false, a body without "role" means viewer. A "role" that is present but gives no
// string is still refused: it becomes "", which is neither viewer nor editor.
[[nodiscard]] std::expected<AlbumRole, ApiError> roleFrom(const json& body, bool required) {
  const auto name = str(body, "role");
  if (!name && !required && !body.contains("role")) return AlbumRole::Viewer;
  auto role = memberRole(name.value_or(""));
  if (!role) return std::unexpected(err::validation("role must be viewer or editor."));
  return *role;
}

Result listMembers(Context& c) {
  auto grant = albumForCaller(c, c.param(1));
  if (!grant) return std::unexpected(grant.error());
  return memberPage(c, grant->albumId, "members");
}

Result addMember(Context& c) {
  auto grant = ownedAlbum(c, c.param(1));
  if (!grant) return std::unexpected(grant.error());
  const auto role = roleFrom(c.body, false);
  if (!role) return std::unexpected(role.error());
  const auto email = trimmed(str(c.body, "email").value_or(""));
  // Checked before the lookup limit below, so a mistyped address does not use up one of the 60
  // tries. That limit is counted per user, across all of their albums.
  if (!validEmail(email)) return std::unexpected(err::validation("Enter a valid email address."));
  // Adding by address tells the owner whether the address has an account; keep that slow.
  if (!c.svc.limiter.allow("lookup:" + c.me().userId, 60, std::chrono::minutes(15)))
    return std::unexpected(err::rateLimited());
  const auto user = userByEmail(c.svc, email);
  if (!user) return std::unexpected(err::notFound("No Lumeno account uses that email address."));
  if (user->id == grant->ownerId)
    return std::unexpected(err::validation("You own this album already."));
  // The INSERT below has no conflict clause, so this test is what turns a repeated add into a 409
  // reply. It leaves the existing role as it was; changeRole is the way to alter it.
  if (member(c.svc, grant->albumId, user->id)) {
    return std::unexpected(
        ApiError{409, "ALREADY_MEMBER", "This person is already a member of the album."});
  }
  c.svc.db.exec(
      "INSERT INTO album_members (album_id, user_id, role, added_by, created_at) VALUES (?1, ?2, "
      "?3, ?4, ?5)",
      grant->albumId, user->id, std::string(roleName(*role)), c.me().userId, nowMs());
  recordActivity(c, "album.member_add", "album", grant->albumId);
  return Reply{{{"member", *member(c.svc, grant->albumId, user->id)}}, std::nullopt, 201};
}

Result changeRole(Context& c) {
  auto grant = ownedAlbum(c, c.param(1));
  if (!grant) return std::unexpected(grant.error());
  const auto role = roleFrom(c.body, true);
  if (!role) return std::unexpected(role.error());
  c.svc.db.exec("UPDATE album_members SET role = ?1 WHERE album_id = ?2 AND user_id = ?3",
                std::string(roleName(*role)), grant->albumId, c.param(2));
  // Must directly follow the UPDATE, because recordActivity may write rows of its own. SQLite
  // counts matched rows, so setting the role a member already has still succeeds, and 0 means
  // there is no such member.
  if (c.svc.db.changes() == 0) return std::unexpected(noMember());
  recordActivity(c, "album.member_role", "album", grant->albumId);
  return Reply{{{"member", *member(c.svc, grant->albumId, c.param(2))}}};
}

// Also clears the person's favourite and hidden marks, so someone who joins again starts without
// them. The two deletes belong together, so callers hold a Transaction around the call. It does
// not report whether a row existed; callers find that out first.
void dropMember(Service& svc, const std::string& albumId, const std::string& userId) {
  svc.db.exec("DELETE FROM album_members WHERE album_id = ?1 AND user_id = ?2", albumId, userId);
  svc.db.exec("DELETE FROM album_prefs WHERE album_id = ?1 AND user_id = ?2", albumId, userId);
}

Result removeMember(Context& c) {
  auto grant = ownedAlbum(c, c.param(1));
  if (!grant) return std::unexpected(grant.error());
  if (!member(c.svc, grant->albumId, c.param(2))) return std::unexpected(noMember());
  Transaction tx(c.svc.db);
  dropMember(c.svc, grant->albumId, c.param(2));
  recordActivity(c, "album.member_remove", "album", grant->albumId);
  tx.commit();
  return Reply{{{"removed", true}}};
}

Result leave(Context& c) {
  // Uses albumGrant and not albumForCaller, so a member can leave without presenting the album
  // PIN.
  auto grant = albumGrant(c.svc, c.param(1), c.me().userId);
  if (!grant) return std::unexpected(albumNotFound());
  if (grant->role == AlbumRole::Owner)
    return std::unexpected(err::validation("You own this album. Delete it instead of leaving."));
  Transaction tx(c.svc.db);
  dropMember(c.svc, grant->albumId, c.me().userId);
  recordActivity(c, "album.leave", "album", grant->albumId);
  tx.commit();
  return Reply{{{"left", true}}};
}

// The token is the last path segment of a share address; a bare token or code also works.
std::string tokenFromLink(const std::string& link) {
  auto text = trimmed(link);
  // The query and fragment go first, since a slash inside them would otherwise be taken for the
  // last path separator. For example, "host/s/abc/?x=1" becomes "host/s/abc/", then "host/s/abc",
  // and finally "abc".
  if (const auto cut = text.find_first_of("?#"); cut != std::string::npos) text.resize(cut);
  while (!text.empty() && text.back() == '/') text.pop_back();
  const auto slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

Result joinByLink(Context& c) {
  const auto& me = c.me().userId;
  // The first non-empty value wins, in the order code, token, link; only the link is cut down to
  // its last path segment.
  std::string given = str(c.body, "code").value_or("");
  if (given.empty()) given = str(c.body, "token").value_or("");
  if (given.empty()) given = tokenFromLink(str(c.body, "link").value_or(""));
  if (given.empty())
    return std::unexpected(err::validation("Give the share link or the album code."));
  // Codes are short; a bound on tries keeps guessing them hopeless.
  auto link = tryLink<ShareLink>(c, [&] { return resolveShareLink(c.svc, given); });
  if (!link) return std::unexpected(link.error());
  // A member sees the whole album, so only a link that shows the whole album can make one, and
  // only once its password is given (the unlock's grant: one limit on password guesses).
  if (link->passwordHash && !linkUnlocked(c, "share", link->id))
    return std::unexpected(passwordRequired());
  if (link->scope != "full") {
    return std::unexpected(err::forbidden(
        "This link shows only some of the album's photos, so it cannot make you a member."));
  }
  const auto& albumId = link->albumId;
  // Anyone who already has a role, the owner included, gets it back unchanged and is not asked for
  // the join PIN. An editor who opens a link to an album whose joinRole is viewer therefore stays
  // an editor.
  if (auto grant = albumGrant(c.svc, albumId, me)) {
    return Reply{{{"albumId", albumId}, {"role", roleName(grant->role)}, {"joined", false}}};
  }
  const auto settings = albumSettings(c.svc, albumId);
  if (settings.joinPinRequired) {
    const auto pin = str(c.body, "pin").value_or("");
    if (pin.empty())
      return std::unexpected(
          ApiError{403, "JOIN_PIN_REQUIRED", "Enter the album's join PIN to join it."});
    // The lambda ends the query's statement before the slow PIN check begins, so no open read is
    // carried through it.
    const auto pinHash = [&] {
      auto row =
          c.svc.db.query("SELECT join_pin_hash FROM album_settings WHERE album_id = ?1", albumId);
      return row.step() ? row.text(0) : std::string();
    }();
    // The key holds both album and user, so one person's wrong guesses neither lock out others nor
    // count against another album.
    if (auto refused =
            verifyPinLimited(c.svc, pinHash, pin, "join-pin:" + albumId + ":" + me,
                             ApiError{403, "JOIN_PIN_INVALID", "That join PIN is not right."})) {
      return std::unexpected(*refused);
    }
    // The PIN was checked outside the service lock: the album may have gone meanwhile.
    if (!c.svc.db.query("SELECT 1 FROM albums WHERE id = ?1", albumId).step())
      return std::unexpected(albumNotFound());
  }
  // Any stored value other than "editor" gives the lesser role.
  const auto role = settings.joinRole == "editor" ? AlbumRole::Editor : AlbumRole::Viewer;
  c.svc.db.exec(
      "INSERT INTO album_members (album_id, user_id, role, share_id, created_at) VALUES (?1, ?2, "
      "?3, ?4, ?5) ON CONFLICT (album_id, user_id) DO NOTHING",
      albumId, me, std::string(roleName(role)), link->id, nowMs());
  // Another request may have added this person since the albumGrant test above. The conflict
  // clause keeps that row, and the reply gives its role with joined false. If the membership has
  // vanished again by now, the role meant for this join is reported.
  if (c.svc.db.changes() == 0) {
    const auto grant = albumGrant(c.svc, albumId, me);
    return Reply{
        {{"albumId", albumId}, {"role", roleName(grant ? grant->role : role)}, {"joined", false}}};
  }
  recordActivity(c, "album.join", "album", albumId);
  return Reply{
      {{"albumId", albumId}, {"role", roleName(role)}, {"joined", true}}, std::nullopt, 201};
}

// Per-person access through the sharing API (".../shares/{kind}/{id}/users", either order of kind
// and id). For an album, the people with access are its members; the id may name the album or
// one of its shares.
[[nodiscard]] std::expected<AlbumGrant, ApiError> accessTarget(Context& c) {
  const auto first = c.param(1);
  const auto second = c.param(2);
  std::string id;
  if (first == "album" || first == "albums") {
    id = second;
  } else if (second == "album" || second == "albums") {
    id = first;
  } else {
    return std::unexpected(err::validation("Per-person access exists for albums only."));
  }
  // The id is tried as an album first, and as a share only when the caller has no role in such an
  // album. The share lookup merely translates the id and grants nothing: ownedAlbum still decides,
  // also for an id that matched neither.
  if (!albumGrant(c.svc, id, c.me().userId)) {
    auto row = c.svc.db.query("SELECT album_id FROM shares WHERE id = ?1", id);
    if (row.step()) id = row.text(0);
  }
  return ownedAlbum(c, id);
}

Result listAccess(Context& c) {
  auto grant = accessTarget(c);
  if (!grant) return std::unexpected(grant.error());
  return memberPage(c, grant->albumId, "users");
}

Result grantAccess(Context& c) {
  auto grant = accessTarget(c);
  if (!grant) return std::unexpected(grant.error());
  const auto role = roleFrom(c.body, false);
  if (!role) return std::unexpected(role.error());
  const auto userId = c.param(3);
  if (!userById(c.svc, userId)) return std::unexpected(err::notFound("User not found."));
  if (userId == grant->ownerId)
    return std::unexpected(err::validation("The owner always has access."));
  // Unlike addMember, this accepts an existing member and overwrites only the role, keeping the
  // first added_by and created_at. Since a missing "role" means viewer, a repeated call without
  // one turns an editor into a viewer.
  c.svc.db.exec(
      "INSERT INTO album_members (album_id, user_id, role, added_by, created_at) VALUES (?1, ?2, "
      "?3, ?4, ?5) ON CONFLICT (album_id, user_id) DO UPDATE SET role = excluded.role",
      grant->albumId, userId, std::string(roleName(*role)), c.me().userId, nowMs());
  recordActivity(c, "album.member_add", "album", grant->albumId);
  return Reply{{{"user", *member(c.svc, grant->albumId, userId)}}};
}

Result revokeAccess(Context& c) {
  auto grant = accessTarget(c);
  if (!grant) return std::unexpected(grant.error());
  // The user id is the third parameter here, because the kind and the id take the first two.
  if (!member(c.svc, grant->albumId, c.param(3))) return std::unexpected(noMember());
  Transaction tx(c.svc.db);
  dropMember(c.svc, grant->albumId, c.param(3));
  recordActivity(c, "album.member_remove", "album", grant->albumId);
  tx.commit();
  return Reply{{{"removed", true}}};
}

}  // namespace

// The handlers read the capture groups by position through c.param, counted from 1, so adding or
// reordering groups in a pattern means changing its handler too.
void mountAlbumMembers(Router& r) {
  r.get("/shares/([^/]+)/([^/]+)/users", listAccess);
  r.post("/shares/([^/]+)/([^/]+)/users/([^/]+)", grantAccess);
  r.del("/shares/([^/]+)/([^/]+)/users/([^/]+)", revokeAccess);
  r.post("/albums/join/link", joinByLink);
  r.get("/albums/([^/]+)/members", listMembers);
  r.post("/albums/([^/]+)/members", addMember);
  r.post("/albums/([^/]+)/members/([^/]+)", changeRole);
  r.del("/albums/([^/]+)/members/([^/]+)", removeMember);
  r.post("/albums/([^/]+)/leave", leave);
}

}  // namespace svc
