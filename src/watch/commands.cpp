// Argument decoding and threading of the background sync's commands. Every handler decodes its
// arguments first (the first bad one is the answer), then does its database and disk work on the
// runtime's blocking pool.
#include "watch/commands.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <sys/stat.h>

#include <fmt/format.h>

#include "bridge/json_text.hpp"
#include "sync/records.hpp"

namespace lumeno::watch {
namespace {

using bridge::Args;
using bridge::CommandContext;
using bridge::CommandResult;
using bridge::Json;

// The row limit watch_report hands to the store; the CSV export passes no limit.
constexpr std::size_t kReportRows = 500;

std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

// The match is exact and case-sensitive, so "Done" or an empty text is no state, and journal_item
// refuses the record.
bool is_state(std::string_view state) {
  for (const char* known :
       {"queued", "hashing", "preparing", "uploading", "confirming", "done", "skipped", "error"}) {
    if (state == known) return true;
  }
  return false;
}

// Exact match again: watch_rule_add refuses a rule whose tier is none of these four, the empty
// string included.
bool is_tier(std::string_view tier) {
  return tier == "original" || tier == "edge_6480" || tier == "edge_4320" || tier == "edge_2160";
}

// Keeps three cases apart: an absent key or a null gives an empty optional, a string gives its
// value, and anything else is an error. So {"message":5} fails with "`message` must be a string",
// while {"message":""} is a present, empty text.
std::expected<std::optional<std::string>, std::string> optional_string(const Json& object,
                                                                       const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(fmt::format("`{}` must be a string", key));
  return it->get<std::string>();
}

// Built on optional_string, so an explicit null counts as missing just like an absent key. An
// empty string passes; a caller that needs text in it must check that itself.
std::expected<std::string, std::string> required_string(const Json& object, const char* key) {
  auto value = optional_string(object, key);
  if (!value) return std::unexpected(value.error());
  // Two layers: the expected was checked above, this looks at the optional inside it.
  if (!*value) return std::unexpected(fmt::format("`{}` is missing", key));
  return std::move(**value);
}

// Decodes one element of `items`, stopping at the first bad field. The error names only the field;
// save_args puts the command and the element's index in front of it.
std::expected<JournalItem, std::string> journal_item(const Json& value) {
  if (!value.is_object()) return std::unexpected("must be an object");
  JournalItem item;
  auto id = required_string(value, "id");
  if (!id) return std::unexpected(id.error());
  // The number is parsed from the stored id: strtoll stops at the first character that is no
  // digit, so "12-a" gives 12. An id that does not begin with a number gives 0 and is not refused.
  item.id = std::move(*id);
  // The queue's ids begin with its sequence number: the journal keeps their order by it.
  item.seq = std::strtoll(item.id.c_str(), nullptr, 10);
  auto state = required_string(value, "state");
  if (!state) return std::unexpected(state.error());
  if (!is_state(*state))
    return std::unexpected(fmt::format("`state` {:?} is not a queue state", *state));
  item.state = std::move(*state);
  auto album = required_string(value, "albumId");
  if (!album) return std::unexpected(album.error());
  item.album_id = std::move(*album);
  // The pairs point into `item`, so one loop fills all three optional fields. Absent and null both
  // leave a field empty; a wrong type still fails the whole record.
  for (auto [key, field] : {std::pair{"fileId", &item.file_id}, std::pair{"message", &item.message},
                            std::pair{"sha256", &item.sha256}}) {
    auto text = optional_string(value, key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  // An absent or null ruleId leaves rule_id at its default. A number written with a fraction, such
  // as 2.0, is not an integer to the JSON library and is refused.
  if (auto rule = value.find("ruleId"); rule != value.end() && !rule->is_null()) {
    if (!rule->is_number_integer()) return std::unexpected("`ruleId` must be an integer");
    item.rule_id = rule->get<std::int64_t>();
  }
  // Unlike tierPlan, the candidate has to be there and be an object, because the path, size and
  // time below are read out of it.
  auto candidate = value.find("candidate");
  if (candidate == value.end() || !candidate->is_object()) {
    return std::unexpected("`candidate` must be an object");
  }
  auto abs = required_string(*candidate, "absPath");
  if (!abs) return std::unexpected("candidate " + abs.error());
  item.abs_path = std::move(*abs);
  auto rel = required_string(*candidate, "relPath");
  if (!rel) return std::unexpected("candidate " + rel.error());
  item.rel_path = std::move(*rel);
  auto size = candidate->find("sizeBytes");
  auto mtime = candidate->find("mtimeMs");
  // The order of the tests matters: the end iterator must not be dereferenced, and the type must
  // be known before the value is read. With negatives refused here, the unsigned read further down
  // cannot wrap: -1 would otherwise become a huge size.
  if (size == candidate->end() || !size->is_number_integer() || size->get<std::int64_t>() < 0) {
    return std::unexpected("candidate `sizeBytes` must be a whole number");
  }
  // Looser than the size: a time with a fraction is accepted and cut to whole milliseconds when it
  // is read as an integer, so 1500.7 becomes 1500.
  if (mtime == candidate->end() || !mtime->is_number()) {
    return std::unexpected("candidate `mtimeMs` must be a number");
  }
  item.size_bytes = size->get<std::uint64_t>();
  item.mtime_ms = mtime->get<std::int64_t>();
  // The whole object is kept, including members that are not decoded here, next to the fields
  // copied out of it.
  item.candidate = *candidate;
  // Taken as it comes, whatever its JSON type; without the key the item keeps its default plan.
  if (auto plan = value.find("tierPlan"); plan != value.end()) item.tier_plan = *plan;
  return item;
}

// The loaded journal as JSON text, its records spliced in as they were kept.
void append_item(std::string& out, const JournalItem& item) {
  // Strings go through append_json_string for their quotes and escapes. A missing value is written
  // as null, so the key is present in the answer either way.
  const auto text_or_null = [&out](const std::optional<std::string>& value) {
    if (value) {
      bridge::append_json_string(out, *value);
    } else {
      out += "null";
    }
  };
  out += R"({"id":)";
  bridge::append_json_string(out, item.id);
  out += R"(,"albumId":)";
  bridge::append_json_string(out, item.album_id);
  out += R"(,"state":)";
  bridge::append_json_string(out, item.state);
  out += R"(,"fileId":)";
  text_or_null(item.file_id);
  out += R"(,"message":)";
  text_or_null(item.message);
  out += R"(,"sha256":)";
  text_or_null(item.sha256);
  out += R"(,"candidate":)";
  // Spliced in without quoting or checking, as is the tier plan below. Both texts must already be
  // complete JSON values: an empty one would leave `"candidate":,` and make the whole answer
  // unreadable, not just this item.
  out += item.candidate_text;
  out += R"(,"tierPlan":)";
  out += item.tier_plan_text;
  out += '}';
}

// Joins a stored rule with the watcher's view of it, matched by rule id. A rule without a status
// entry comes out as not watching and with a null problem.
Json rule_json(const WatchRule& rule, const std::vector<Watcher::RuleStatus>& status) {
  Json out = Json::object();
  out["id"] = rule.id;
  out["folder"] = rule.folder;
  out["albumId"] = rule.album_id;
  out["albumName"] = rule.album_name;
  out["tier"] = rule.tier;
  out["createdMs"] = rule.created_ms;
  Json problem = nullptr;
  bool watching = false;
  // The loop does not stop at a match: if several entries carry the same id, the last one decides
  // `watching`, and the last non-empty error becomes the problem.
  for (const auto& s : status) {
    if (s.rule_id != rule.id) continue;
    watching = s.present;
    if (!s.error.empty()) problem = s.error;
  }
  out["watching"] = watching;
  out["problem"] = problem;
  return out;
}

Json report_json(const Report& report) {
  Json counts = Json::object();
  counts["uploaded"] = report.counts.uploaded;
  counts["alreadyThere"] = report.counts.already_there;
  counts["skipped"] = report.counts.skipped;
  counts["failed"] = report.counts.failed;
  counts["waiting"] = report.counts.waiting;
  Json rows = Json::array();
  for (const auto& row : report.rows) {
    Json one = Json::object();
    one["relPath"] = row.rel_path;
    // The store's own word for this outcome is replaced by the spelling that the counts above use
    // as a key; other outcomes go out unchanged.
    one["outcome"] = row.outcome == kAlreadyThere ? std::string("alreadyThere") : row.outcome;
    one["reason"] = row.reason;
    // Both branches are wrapped in Json to give the conditional one type. An unknown size becomes
    // null, which stays distinct from a real size of 0.
    one["sizeBytes"] = row.size ? Json(*row.size) : Json(nullptr);
    one["updatedMs"] = row.updated_ms;
    rows.push_back(std::move(one));
  }
  Json out = Json::object();
  out["counts"] = std::move(counts);
  out["rows"] = std::move(rows);
  return out;
}

// A folder to keep in sync: absolute, there, and a folder; kept resolved so that a rescan and the
// ledger name every file the same way.
std::expected<std::string, std::string> watched_folder(const std::string& folder) {
  // The NUL test is needed because realpath reads a C string: "/photos", a NUL and "x" would
  // otherwise resolve as "/photos", a folder the caller did not name.
  if (folder.find('\0') != std::string::npos || folder.empty() || folder[0] != '/') {
    return std::unexpected(fmt::format("cannot keep {} in sync: not an absolute path", folder));
  }
  // Given a null buffer, realpath allocates the result with malloc, so the pointer is released
  // with free on every way out.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr),
                                                       &std::free);
  struct stat metadata {};
  // The short circuit keeps a null path away from stat. Whichever call failed has set errno, which
  // the message below turns into words.
  if (!resolved || ::stat(resolved.get(), &metadata) != 0) {
    return std::unexpected(fmt::format("cannot keep {} in sync: {}", folder, std::strerror(errno)));
  }
  // Both calls follow symbolic links, so a link to a folder is accepted and the folder it points
  // to is what gets returned.
  if (!S_ISDIR(metadata.st_mode)) {
    return std::unexpected(fmt::format("cannot keep {} in sync: not a folder", folder));
  }
  return std::string(resolved.get());
}

using Job = std::function<CommandResult()>;
// Decodes a call's arguments into the job that answers it.
using Prepare = std::function<std::expected<Job, std::string>(const Args&, SyncService*)>;

// A coroutine with everything it uses as parameters: the frame owns them for the whole call.
asio::awaitable<CommandResult> run_command(Args args, CommandContext context, SyncService* service,
                                           std::string why, Prepare prepare, std::string failure) {
  // Decoding comes before the test for a service, so a malformed call is answered with its own
  // error even when the sync state is unavailable.
  auto job = prepare(args, service);
  if (!job) co_return fail(std::move(job.error()));
  // Jobs dereference the service without a test of their own. This line must stay ahead of the
  // hand-over to the pool.
  if (!service) co_return fail("sync state unavailable: " + why);
  co_return co_await bridge::on_blocking_pool(context.runtime, std::move(failure), std::move(*job));
}

// Turns a decoder and a piece of work into a registered command. The handlers copy what they need
// out of the table, so it may go away after registration; the service is kept as a bare pointer
// and has to outlive the handlers.
class Table {
 public:
  Table(bridge::Dispatcher& dispatcher, SyncService* service, std::string why)
      : dispatcher_(dispatcher), service_(service), why_(std::move(why)) {}

  // The decoding runs on the task; `work` runs on the blocking pool.
  template <class Decoded>
  void add(const char* name, std::function<std::expected<Decoded, std::string>(const Args&)> decode,
           std::function<CommandResult(Decoded&, SyncService&)> work) {
    // Hides the Decoded type behind Prepare, so that run_command need not be a template. The
    // service may still be null here: the pointer is only stored in the job, not followed.
    Prepare prepare = [decode, work](const Args& args,
                                     SyncService* service) -> std::expected<Job, std::string> {
      auto decoded = decode(args);
      if (!decoded) return std::unexpected(std::move(decoded.error()));
      // The job owns the decoded values, since it runs later and on another thread. It is mutable
      // so that work can change them or move out of them, as watch_rule_add does with the folder.
      return Job([service, work, values = std::move(*decoded)]() mutable -> CommandResult {
        return work(values, *service);
      });
    };
    dispatcher_.add_async(
        name, [service = service_, why = why_, prepare, failure = fmt::format("{} failed", name)](
                  Args args, CommandContext context) {
          // `why`, `prepare` and `failure` are copied rather than moved, because the same handler
          // answers later calls too.
          return run_command(std::move(args), context, service, why, prepare, failure);
        });
  }

 private:
  bridge::Dispatcher& dispatcher_;
  SyncService* service_;
  std::string why_;
};

// Shared by the commands that work for an account; watch_release alone does without it. An empty
// account is refused here, before it can reach the store as a key.
std::expected<std::string, std::string> account_of(const Args& args) {
  auto account = args.get<std::string>("account");
  if (!account) return std::unexpected(account.error());
  if (account->empty()) {
    return std::unexpected(
        fmt::format("invalid args `account` for command `{}`: an empty account", args.command()));
  }
  return account;
}

struct SaveArgs {
  std::string account;
  std::vector<JournalItem> items;
  std::vector<std::string> removed;
};

// One bad item refuses the whole call. As decoding ends before the work starts, nothing of such a
// call is saved, not even its valid items or its removals.
std::expected<SaveArgs, std::string> save_args(const Args& args) {
  auto account = account_of(args);
  if (!account) return std::unexpected(account.error());
  auto items = args.get<Json>("items");
  if (!items) return std::unexpected(items.error());
  // May be left out, which value_or below turns into an empty list; a value of the wrong type is
  // still an error.
  auto removed = args.get_optional<std::vector<std::string>>("removed");
  if (!removed) return std::unexpected(removed.error());
  const auto invalid = [&](std::string why) {
    return std::unexpected(
        fmt::format("invalid args `items` for command `{}`: {}", args.command(), why));
  };
  if (!items->is_array()) return invalid("expected an array");
  SaveArgs out{std::move(*account), {}, removed->value_or(std::vector<std::string>{})};
  out.items.reserve(items->size());
  // The index in the message counts from 0: a bad second element reads "item 1: `id` is missing".
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto item = journal_item((*items)[i]);
    if (!item) return invalid(fmt::format("item {}: {}", i, item.error()));
    out.items.push_back(std::move(*item));
  }
  return out;
}

struct RuleArgs {
  std::string account;
  std::int64_t rule_id = 0;
};

// `page` is the name under which the caller asks for the lease, and `quiet` asks for it as a page
// with nothing to do.
struct TakeArgs {
  std::string account;
  std::string page;
  bool quiet = false;
};

// Decodes the pair that watch_rule_remove, watch_report and the CSV export share. The account is
// checked first, so a call with both values wrong hears about the account.
std::expected<RuleArgs, std::string> rule_args(const Args& args) {
  auto account = account_of(args);
  if (!account) return std::unexpected(account.error());
  auto id = args.get<std::uint64_t>("ruleId");
  if (!id) return std::unexpected(id.error());
  return RuleArgs{std::move(*account), static_cast<std::int64_t>(*id)};
}

}  // namespace

// `service` may be null when the sync state could not be set up. The commands are registered all
// the same, and a well-formed call is then answered with `why`.
void register_commands(bridge::Dispatcher& dispatcher, SyncService* service, std::string why) {
  Table table(dispatcher, service, std::move(why));

  table.add<SaveArgs>(
      "upload_journal_save", save_args, [](SaveArgs& a, SyncService& s) -> CommandResult {
        // Changed and removed items go to the store in one call. Success carries no data, so the
        // answer is null.
        if (auto saved = s.store().save_items(a.account, a.items, a.removed); !saved) {
          return fail(std::move(saved.error()));
        }
        return Json(nullptr);
      });

  table.add<std::string>("upload_journal_load", account_of,
                         [](std::string& account, SyncService& s) -> CommandResult {
                           auto items = s.store().load_items(account);
                           if (!items) return fail(std::move(items.error()));
                           // The answer is put together as text, so the kept records need not be
                           // parsed and written out again. An empty journal gives {"items":[]}.
                           std::string out = R"({"items":[)";
                           for (std::size_t i = 0; i < items->size(); ++i) {
                             if (i > 0) out += ',';
                             append_item(out, (*items)[i]);
                           }
                           out += "]}";
                           return bridge::json_text(std::move(out));
                         });

  table.add<std::pair<std::string, std::vector<std::string>>>(
      "upload_journal_discard",
      [](const Args& args)
          -> std::expected<std::pair<std::string, std::vector<std::string>>, std::string> {
        auto account = account_of(args);
        if (!account) return std::unexpected(account.error());
        // Required, unlike `removed` in the save command: a discard without a list of ids is an
        // error.
        auto ids = args.get<std::vector<std::string>>("ids");
        if (!ids) return std::unexpected(ids.error());
        return std::pair{std::move(*account), std::move(*ids)};
      },
      [](std::pair<std::string, std::vector<std::string>>& a, SyncService& s) -> CommandResult {
        auto count = s.store().discard_items(a.first, a.second);
        if (!count) return fail(std::move(count.error()));
        return Json(*count);
      });

  table.add<std::string>("watch_rules_list", account_of,
                         [](std::string& account, SyncService& s) -> CommandResult {
                           auto rules = s.store().rules(account);
                           if (!rules) return fail(std::move(rules.error()));
                           // Asked once for the whole list, so all rules are shown against the
                           // same state of the watcher.
                           const auto status = s.watcher().status();
                           Json out = Json::array();
                           for (const auto& rule : *rules) out.push_back(rule_json(rule, status));
                           return out;
                         });

  table.add<WatchRule>(
      "watch_rule_add",
      [](const Args& args) -> std::expected<WatchRule, std::string> {
        WatchRule rule;
        auto account = account_of(args);
        if (!account) return std::unexpected(account.error());
        rule.account = std::move(*account);
        // These four must be present as strings, but only the album id and the tier are looked at
        // further here. The folder is left to the work step, because checking it touches the disk.
        for (auto [key, field] :
             {std::pair{"folder", &rule.folder}, std::pair{"albumId", &rule.album_id},
              std::pair{"albumName", &rule.album_name}, std::pair{"tier", &rule.tier}}) {
          auto value = args.get<std::string>(key);
          if (!value) return std::unexpected(value.error());
          *field = std::move(*value);
        }
        if (rule.album_id.empty()) {
          return std::unexpected(fmt::format(
              "invalid args `albumId` for command `{}`: an empty album id", args.command()));
        }
        if (!is_tier(rule.tier)) {
          return std::unexpected(
              fmt::format("invalid args `tier` for command `{}`: {:?} is not an "
                          "upload size",
                          args.command(), rule.tier));
        }
        return rule;
      },
      [](WatchRule& rule, SyncService& s) -> CommandResult {
        // Runs before the store is touched, so a folder that is missing or no folder leaves no
        // rule behind. The rule then keeps the resolved path: a link /a/pics to /b/photos is
        // stored as /b/photos.
        auto folder = watched_folder(rule.folder);
        if (!folder) return fail(std::move(folder.error()));
        rule.folder = std::move(*folder);
        auto added = s.store().add_rule(rule);
        if (!added) return fail(std::move(added.error()));
        // Called after the store's change, so a rule that could not be added does not reach it. It
        // takes the account and not the rule.
        if (auto followed = s.rules_changed(added->account); !followed) {
          return fail(std::move(followed.error()));
        }
        // Answers with the rule as the store returned it. The empty status list makes it read as
        // not watching with no problem; watch_rules_list gives the real state.
        return rule_json(*added, {});
      });

  table.add<RuleArgs>("watch_rule_remove", rule_args,
                      [](RuleArgs& a, SyncService& s) -> CommandResult {
                        // The account goes along with the id, and what the store returns becomes
                        // the answer. rules_changed is called whatever that value is, as long as
                        // the store did not fail.
                        auto removed = s.store().remove_rule(a.account, a.rule_id);
                        if (!removed) return fail(std::move(removed.error()));
                        if (auto followed = s.rules_changed(a.account); !followed)
                          return fail(std::move(followed.error()));
                        return Json(*removed);
                      });

  table.add<TakeArgs>(
      "watch_take",
      [](const Args& args) -> std::expected<TakeArgs, std::string> {
        auto account = account_of(args);
        if (!account) return std::unexpected(account.error());
        auto page = args.get<std::string>("page");
        if (!page) return std::unexpected(page.error());
        // Left out, it means false, so a page has to say so to hold the lease for the longer time.
        auto quiet = args.get_optional<bool>("quiet");
        if (!quiet) return std::unexpected(quiet.error());
        return TakeArgs{std::move(*account), std::move(*page), quiet->value_or(false)};
      },
      [](TakeArgs& a, SyncService& s) -> CommandResult {
        auto taken = s.take(a.account, a.page, a.quiet);
        if (!taken) return fail(std::move(taken.error()));
        Json batches = Json::array();
        for (auto& batch : taken->batches) {
          Json files = Json::array();
          for (const auto& file : batch.files) files.push_back(sync::to_json(file));
          // Pairs that each begin with a string are read by the JSON library as an object, not as
          // a nested array. The rule, album and tier stand once per batch and hold for all its
          // files.
          batches.push_back(Json{{"ruleId", batch.rule_id},
                                 {"albumId", batch.album_id},
                                 {"tier", batch.tier},
                                 {"files", std::move(files)}});
        }
        Json out{{"owner", taken->owner}, {"batches", std::move(batches)}};
        // The key is added only when there is an action, so a reader must test for its presence
        // rather than for null.
        if (taken->tray_action) out["trayAction"] = *taken->tray_action;
        return out;
      });

  table.add<std::string>(
      "watch_release", [](const Args& args) { return args.get<std::string>("page"); },
      [](std::string& page, SyncService& s) -> CommandResult {
        // The answer is null whatever this call did, so the page does not learn from it whether it
        // was the owner.
        s.release(page);
        return Json(nullptr);
      });

  table.add<RuleArgs>("watch_report", rule_args, [](RuleArgs& a, SyncService& s) -> CommandResult {
    // The report below is fetched by rule id alone. This lookup ties the id to the account and
    // must come first.
    auto rule = s.store().rule(a.account, a.rule_id);
    if (!rule) return fail(std::move(rule.error()));
    // The outer layer above is a failure of the store; an empty inner value means that it found no
    // such rule.
    if (!*rule) return fail(fmt::format("no watched folder with id {}", a.rule_id));
    auto report = s.store().report(a.rule_id, kReportRows);
    if (!report) return fail(std::move(report.error()));
    return report_json(*report);
  });

  table.add<std::pair<RuleArgs, std::string>>(
      "watch_report_export_csv",
      [](const Args& args) -> std::expected<std::pair<RuleArgs, std::string>, std::string> {
        auto rule = rule_args(args);
        if (!rule) return std::unexpected(rule.error());
        auto path = args.get<std::string>("path");
        if (!path) return std::unexpected(path.error());
        // Emptiness is tested before the first character is read. Only the form of the path is
        // judged here; whether it can be written shows on the pool.
        if (path->empty() || (*path)[0] != '/' || path->find('\0') != std::string::npos) {
          return std::unexpected(fmt::format(
              "invalid args `path` for command `{}`: not an absolute path", args.command()));
        }
        return std::pair{std::move(*rule), std::move(*path)};
      },
      [](std::pair<RuleArgs, std::string>& a, SyncService& s) -> CommandResult {
        // The same lookup as in watch_report, done before writing so that an unknown rule creates
        // no file.
        auto rule = s.store().rule(a.first.account, a.first.rule_id);
        if (!rule) return fail(std::move(rule.error()));
        if (!*rule) return fail(fmt::format("no watched folder with id {}", a.first.rule_id));
        auto rows = s.store().write_report_csv(a.first.rule_id, a.second);
        if (!rows) return fail(std::move(rows.error()));
        // Returns the number of rows the store reported and the path as the caller gave it, which
        // is not resolved as a watched folder's is.
        return Json{{"rows", *rows}, {"path", a.second}};
      });
}

}  // namespace lumeno::watch
