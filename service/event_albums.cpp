// The albums of an event: attach (an album belongs to one event at a time), the link opt-out,
// the order, and detach. Only the owner of both the event and the album may attach it.
#include <set>

#include "activity.hpp"
#include "album_access.hpp"
#include "events.hpp"
#include "routes.hpp"

namespace svc {
namespace {

// Manages which albums an event holds, whether its guest links may show them, and in what order.
// Every handler first passes ownEvent, then checks its input, and makes its changes in one
// Transaction that also calls touchEvent. Returning before commit undoes the changes. Opting out
// and detaching also clear the album from event_link_albums, so that table must be kept in step
// with event_albums.
ApiError notInEvent() {
  return err::notFound("This album is not part of the event.");
}

Result attachAlbum(Context& c) {
  const auto eventId = c.param(1);
  if (auto refused = ownEvent(c, eventId)) return std::unexpected(*refused);
  auto grant = ownedAlbum(c, str(c.body, "albumId").value_or(""));
  if (!grant) return std::unexpected(grant.error());
  auto& db = c.svc.db;
  // The lookup is by album alone, not by event, because an album in any event blocks the
  // attachment; the event id found only chooses the wording.
  auto current = db.query("SELECT event_id FROM event_albums WHERE album_id = ?1", grant->albumId);
  if (current.step()) {
    return std::unexpected(ApiError{409, "ALBUM_ALREADY_IN_EVENT",
                                    current.text(0) == eventId
                                        ? grant->name + " is already part of this event."
                                        : grant->name + " is already part of another event."});
  }
  Transaction tx(db);
  // The new album goes last: an event with no albums gives -1 + 1 = 0, and positions 0, 1 and 4
  // give 5. Gaps left by detaching do no harm, since positions are only sorted by.
  db.exec(
      "INSERT INTO event_albums (album_id, event_id, position, added_at) VALUES (?1, ?2, "
      "(SELECT COALESCE(MAX(position), -1) + 1 FROM event_albums WHERE event_id = ?2), ?3)",
      grant->albumId, eventId, nowMs());
  touchEvent(c.svc, eventId);
  recordActivity(c, "event.album_add", "event", eventId);
  tx.commit();
  return Reply{{{"eventId", eventId}, {"albumId", grant->albumId}}, std::nullopt, 201};
}

// Sets or lifts the opt-out. Lifting it does not restore picks deleted earlier, so a link with
// scope "selected" stays without the album, while an all-album link shows it again.
Result updateAssociation(Context& c) {
  const auto eventId = c.param(1);
  if (auto refused = ownEvent(c, eventId)) return std::unexpected(*refused);
  if (!c.body.contains("linkExcluded") || !c.body["linkExcluded"].is_boolean())
    return std::unexpected(err::validation("linkExcluded must be a boolean."));
  const bool excluded = c.body["linkExcluded"].get<bool>();
  Transaction tx(c.svc.db);
  c.svc.db.exec("UPDATE event_albums SET link_excluded = ?1 WHERE event_id = ?2 AND album_id = ?3",
                excluded, eventId, c.param(2));
  // Read straight after the UPDATE, before another statement replaces the count. SQLite counts
  // matched rows even if the value stays the same, so repeating a request succeeds and 0 means the
  // album is not in this event.
  if (c.svc.db.changes() == 0) return std::unexpected(notInEvent());
  // An opted-out album leaves the links that picked it; all-album links skip it when shown.
  if (excluded) {
    c.svc.db.exec(
        "DELETE FROM event_link_albums WHERE album_id = ?1 AND link_id IN (SELECT id FROM "
        "event_links WHERE event_id = ?2)",
        c.param(2), eventId);
  }
  touchEvent(c.svc, eventId);
  tx.commit();
  return Reply{{{"albumId", c.param(2)}, {"linkExcluded", excluded}}};
}

Result reorder(Context& c) {
  const auto eventId = c.param(1);
  if (auto refused = ownEvent(c, eventId)) return std::unexpected(*refused);
  // A missing key becomes JSON null, which the is_array test below turns into a validation error.
  const auto& ids = c.body.contains("albumIds") ? c.body["albumIds"] : json();
  std::set<std::string> current;
  auto rows = c.svc.db.query("SELECT album_id FROM event_albums WHERE event_id = ?1", eventId);
  while (rows.step()) current.insert(rows.text(0));
  std::set<std::string> given;
  bool wellFormed = ids.is_array();
  if (wellFormed) {
    for (const auto& id : ids) {
      if (!id.is_string()) {
        wellFormed = false;
        break;
      }
      given.insert(id.get<std::string>());
    }
  }
  // Comparing sizes catches repeats that the set hides: for an event with a and b, ["a","b","a"]
  // gives an equal set but 3 entries against 2. A missing or foreign album makes the sets differ.
  if (!wellFormed || given.size() != ids.size() || given != current) {
    return std::unexpected(
        err::validation("albumIds must list every album of the event once, in the new order."));
  }
  Transaction tx(c.svc.db);
  // Renumbers from 0 in the given order, which also closes gaps left by detached albums.
  std::int64_t position = 0;
  for (const auto& id : ids) {
    c.svc.db.exec("UPDATE event_albums SET position = ?1 WHERE event_id = ?2 AND album_id = ?3",
                  position++, eventId, id.get<std::string>());
  }
  touchEvent(c.svc, eventId);
  tx.commit();
  return Reply{{{"albumIds", ids}}};
}

Result detachAlbum(Context& c) {
  const auto eventId = c.param(1);
  if (auto refused = ownEvent(c, eventId)) return std::unexpected(*refused);
  Transaction tx(c.svc.db);
  c.svc.db.exec("DELETE FROM event_albums WHERE event_id = ?1 AND album_id = ?2", eventId,
                c.param(2));
  if (c.svc.db.changes() == 0) return std::unexpected(notInEvent());
  // Limited to this event's links. If these rows stayed, attaching the album again would bring it
  // back into old links that had picked it.
  c.svc.db.exec(
      "DELETE FROM event_link_albums WHERE album_id = ?1 AND link_id IN (SELECT id FROM "
      "event_links WHERE event_id = ?2)",
      c.param(2), eventId);
  touchEvent(c.svc, eventId);
  recordActivity(c, "event.album_remove", "event", eventId);
  tx.commit();
  return Reply{{{"removed", true}}};
}

}  // namespace

// The first capture group is the event id and the second the album id, read by the handlers as
// param(1) and param(2).
void mountEventAlbums(Router& r) {
  r.post("/events/([^/]+)/albums", attachAlbum);
  // "order" before the album id pattern, which would otherwise take it.
  r.patch("/events/([^/]+)/albums/order", reorder);
  r.patch("/events/([^/]+)/albums/([^/]+)", updateAssociation);
  r.del("/events/([^/]+)/albums/([^/]+)", detachAlbum);
}

}  // namespace svc
