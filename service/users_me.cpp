// The signed-in account's own record: read, update and the home screen's counts.
#include <array>

#include "crypto.hpp"
#include "events.hpp"
#include "file_removal.hpp"
#include "routes.hpp"
#include "storage_usage.hpp"
#include "users.hpp"

namespace svc {
namespace {

// These strings are what clients send and what is stored, so renaming one would leave existing
// rows with a value that updates no longer accept.
constexpr std::array<std::string_view, 3> kAccountTypes = {"photographer", "event_organizer",
                                                           "individual"};
constexpr std::array<std::string_view, 7> kProfessions = {
    "photographer", "videographer", "event_organizer", "wedding_planner", "makeup_artist",
    "studio_owner", "other"};

// The size is a template parameter, so both lists share this helper. The match is exact, including
// case.
template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& values, const std::string& value) {
  for (auto v : values) {
    if (v == value) return true;
  }
  return false;
}

Result readProfile(Context& c) {
  return Reply{profileJson(c.svc, c.me().userId)};
}

// A partial update: a key that is absent leaves its column alone. Every field is written inside
// one transaction, and a refused field returns before the commit, so a valid name sent with an
// unknown profession is not saved either.
Result updateProfile(Context& c) {
  auto& svc = c.svc;
  const auto& body = c.body;
  const auto& id = c.me().userId;
  Transaction tx(svc.db);
  if (body.contains("name")) {
    // A name key without a usable value becomes an empty string, so it is refused by the same
    // check as a blank name.
    const auto name = trimmed(str(body, "name").value_or(""));
    if (name.empty() || name.size() > 120)
      return std::unexpected(err::validation("Name is required (at most 120 characters)."));
    svc.db.exec("UPDATE users SET name = ?1 WHERE id = ?2", name, id);
  }
  if (body.contains("accountType")) {
    const auto type = str(body, "accountType");
    // Only a value that is present is checked against the list. An empty optional skips the check
    // and is bound as it is, which lets the caller clear the field.
    if (type && !oneOf(kAccountTypes, *type))
      return std::unexpected(err::validation("Unknown account type."));
    svc.db.exec("UPDATE users SET account_type = ?1 WHERE id = ?2", type, id);
  }
  if (body.contains("profession")) {
    const auto profession = str(body, "profession");
    if (profession && !oneOf(kProfessions, *profession))
      return std::unexpected(err::validation("Unknown profession."));
    svc.db.exec("UPDATE users SET profession = ?1 WHERE id = ?2", profession, id);
  }
  // An empty phone is ignored rather than treated as a request to remove the number. When the
  // account already has one, the new value is skipped without an error, and the returned profile
  // still shows the old number.
  if (auto phone = str(body, "phone"); phone && !phone->empty()) {
    const auto user = userById(svc, id);
    // A number can be set here only while the account has none; changing one goes through a code.
    if (user && !user->phone) {
      const auto normal = normalizePhone(*phone);
      if (normal.empty())
        return std::unexpected(ApiError{400, "PHONE_INVALID", "Enter a valid mobile number."});
      // Only a verified number blocks others; the same number left unverified on another account
      // does not.
      if (userByVerifiedPhone(svc, normal)) {
        return std::unexpected(
            ApiError{409, "PHONE_TAKEN", "This number is already verified on another account."});
      }
      // Stores the normalized form, which is what userByVerifiedPhone compares with. The verified
      // flag is not set here.
      svc.db.exec("UPDATE users SET phone = ?1 WHERE id = ?2", normal, id);
    }
  }
  // Runs even when the body held none of the known fields.
  svc.db.exec("UPDATE users SET updated_at = ?1 WHERE id = ?2", nowMs(), id);
  tx.commit();
  return Reply{profileJson(svc, id)};
}

// The three counts are scalar subqueries in one SELECT, which yields exactly one row even for an
// account with nothing, so the result of step() needs no check. Pending uploads and files marked
// deleted are left out of the file count, and revoked shares out of the share count.
Result stats(Context& c) {
  const auto& me = c.me().userId;
  auto row = c.svc.db.query(
      "SELECT (SELECT COUNT(*) FROM albums WHERE owner_id = ?1), (SELECT COUNT(*) FROM files "
      "WHERE owner_id = ?1 AND status = 'ready' AND deleted_at IS NULL), (SELECT COUNT(*) FROM "
      "shares WHERE owner_id = ?1 AND revoked_at IS NULL)",
      me);
  row.step();
  const auto usage = storageUsage(c.svc.db, me);
  return Reply{{{"albums", row.integer(0)},
                {"files", row.integer(1)},
                {"events", eventStats(c.svc, me)},
                {"shares", row.integer(2)},
                {"storageUsedBytes", usage.usedBytes},
                {"storageQuotaBytes", usage.quotaBytes}}};
}

// The order matters: confirm the password, collect the file ids, remove the rows in one
// transaction, then remove the bytes. The session alone is not enough when the account has a
// password.
Result deleteAccount(Context& c) {
  auto& svc = c.svc;
  const auto user = userById(svc, c.me().userId);
  if (!user) return std::unexpected(err::unauthorized());
  if (auto refused =
          confirmCurrentPassword(svc, *user, str(c.body, "currentPassword").value_or(""))) {
    return std::unexpected(*refused);
  }
  // Sessions, tokens, links, albums and folders go with the account (ON DELETE CASCADE); files
  // are erased explicitly, so their bytes on disk go too once the rows are gone.
  std::vector<std::string> fileIds;
  {
    // The ids must be gathered while the rows still exist. The inner block ends the read statement
    // before the transaction opens. Files in every status are included, pending and deleted ones
    // too.
    auto rows = svc.db.query("SELECT id FROM files WHERE owner_id = ?1", user->id);
    while (rows.step()) fileIds.push_back(rows.text(0));
  }
  Transaction tx(svc.db);
  // The result is kept because removeErasedBytes needs it after the rows are gone.
  const auto erased = eraseFileRows(svc.db, fileIds);
  svc.db.exec("DELETE FROM users WHERE id = ?1", user->id);
  tx.commit();
  // Runs only after the commit. Removing bytes earlier could leave rows pointing at missing
  // content if the transaction failed.
  removeErasedBytes(svc, erased);
  return Reply{{{"deleted", true}}};
}

}  // namespace

void mountMe(Router& r) {
  // Read by every screen: many at once must not queue for the writer.
  r.get("/users/me", readProfile, Auth::Required, Access::ReadOnly);
  r.patch("/users/me", updateProfile);
  r.get("/users/me/stats", stats);
  r.del("/users/me", deleteAccount);
}

}  // namespace svc
