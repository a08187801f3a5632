// Tests of the background sync's command table through the real dispatcher: the argument texts,
// the journal and rule round trips as the page sees them, the lease between two pages, and the
// answer of every command when the sync state could not be opened.
#include "watch/commands.hpp"

#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/json_text.hpp"
#include "sync/test_support.hpp"

namespace lumeno::watch {
namespace {

using namespace std::chrono_literals;
using bridge::Json;
using sync::testing::TempDir;
using sync::testing::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the registered commands through a real dispatcher and compares each answer as one line of
// text. The fixture opens a sync service on a temporary folder, registers the commands over it,
// and waits for each asynchronous result, which becomes a string starting with "ok " or "error ".
// A second helper strips the "ok " and parses the rest back into JSON for tests that look inside
// an answer. A derived fixture registers the same commands over a null service.
class NoEvents final : public bridge::EventSink {
 public:
  // Events are dropped, so a test that waits for photos has to poll watch_take.
  void emit(std::string_view, const Json&) override {}
};

class Table : public ::testing::Test {
 protected:
  // The members below are built before this body runs, so the folder, the events and the
  // dispatcher are ready here. With `with_service` false, `service` stays empty and the commands
  // are registered with a null pointer.
  explicit Table(bool with_service = true) {
    if (with_service) {
      SyncService::Options options;
      // Kept short so that a new file becomes ready well inside the lease test's polling time of
      // about 3 seconds.
      options.watcher.settle = 100ms;
      options.watcher.tick = 30ms;
      // value() throws when the service cannot be opened, so a test stops here and does not run on
      // with a null service.
      service = SyncService::open(dir / "data", events, options).value();
    }
    register_commands(dispatcher, service.get(), "no data folder");
  }

  // Turns one asynchronous command into a blocking call. The "not handled" and "timeout" answers
  // begin with neither "ok " nor "error ", so they fail every expectation in these tests.
  std::string call(const std::string& name, Json args) {
    // Shared with the callback, because a result that arrives after the timeout still needs a live
    // promise to write to.
    auto promise = std::make_shared<std::promise<bridge::CommandResult>>();
    auto future = promise->get_future();
    if (!dispatcher.dispatch(
            name, bridge::Args::from_json(name, std::move(args)),
            [promise](bridge::CommandResult r) { promise->set_value(std::move(r)); })) {
      return "not handled";
    }
    if (future.wait_for(30s) != std::future_status::ready) return "timeout";
    auto result = future.get();
    // A command that answers true gives "ok true"; a failed one gives its message unchanged after
    // "error ".
    return result ? "ok " + bridge::to_json_text(*result) : "error " + result.error();
  }

  // A wrong answer is recorded as a failure without ending the test, and the caller gets a null
  // Json. substr(3) cuts off the three characters of "ok ".
  Json ok(const std::string& name, Json args) {
    auto answer = call(name, std::move(args));
    EXPECT_THAT(answer, StartsWith("ok ")) << name;
    return answer.starts_with("ok ") ? Json::parse(answer.substr(3)) : Json();
  }

  // Builds a complete journal item, so a test can spoil one field and know that field causes the
  // refusal. The size of 3 matches the "abc" that the tests write to disk.
  static Json item(const std::string& id, const std::string& state, const std::string& path) {
    return Json{{"id", id},
                {"state", state},
                {"albumId", "album-1"},
                {"fileId", nullptr},
                {"message", nullptr},
                {"sha256", nullptr},
                {"ruleId", nullptr},
                {"candidate",
                 {{"absPath", path},
                  {"name", "a.jpg"},
                  {"relPath", "a.jpg"},
                  {"sizeBytes", 3},
                  {"mtimeMs", 1},
                  {"mimeType", "image/jpeg"},
                  {"needsConversion", false}}},
                {"tierPlan", {{"tier", "original"}}}};
  }

  TempDir dir;
  NoEvents events;
  bridge::Runtime runtime{2, 2};
  // Declared before the dispatcher, so it is destroyed after it: the registered commands hold a
  // plain pointer to this service.
  std::unique_ptr<SyncService> service;
  bridge::Dispatcher dispatcher{runtime, events};
};

TEST_F(Table, ArgumentsAreCheckedBeforeAnyWork) {
  Json bad_state = item("1:/a", "lost", "/a");
  Json no_candidate = item("1:/a", "queued", "/a");
  no_candidate.erase("candidate");
  Json bad_size = item("1:/a", "queued", "/a");
  // A negative integer has to be refused with the same message as a size that is not a whole
  // number.
  bad_size["candidate"]["sizeBytes"] = -1;
  const struct {
    const char* name;
    Json args;
    // Only the start of the answer, so a row may stop before wording it does not want to pin down,
    // as the `ids` row does after the colon.
    const char* expected;
  } cases[] = {
      {"upload_journal_load", Json::object(),
       "error command upload_journal_load missing required key account"},
      {"upload_journal_load",
       {{"account", ""}},
       "error invalid args `account` for command `upload_journal_load`: an empty account"},
      {"upload_journal_save",
       {{"account", "u"}, {"items", Json::object()}},
       "error invalid args `items` for command `upload_journal_save`: expected an array"},
      {"upload_journal_save",
       {{"account", "u"}, {"items", {bad_state}}},
       "error invalid args `items` for command `upload_journal_save`: item 0: `state` \"lost\" is "
       "not "
       "a queue state"},
      {"upload_journal_save",
       {{"account", "u"}, {"items", {item("1:/a", "queued", "/a"), no_candidate}}},
       "error invalid args `items` for command `upload_journal_save`: item 1: `candidate` must be "
       "an "
       "object"},
      {"upload_journal_save",
       {{"account", "u"}, {"items", {bad_size}}},
       "error invalid args `items` for command `upload_journal_save`: item 0: candidate "
       "`sizeBytes` "
       "must be a whole number"},
      {"upload_journal_discard",
       {{"account", "u"}, {"ids", "1:/a"}},
       "error invalid args `ids` for command `upload_journal_discard`: "},
      {"watch_rule_add",
       {{"account", "u"}, {"folder", "/"}, {"albumId", "a"}, {"albumName", "A"}, {"tier", "large"}},
       "error invalid args `tier` for command `watch_rule_add`: \"large\" is not an upload size"},
      {"watch_rule_add",
       {{"account", "u"},
        {"folder", "photos"},
        {"albumId", "a"},
        {"albumName", "A"},
        {"tier", "original"}},
       "error cannot keep photos in sync: not an absolute path"},
      {"watch_rule_add",
       {{"account", "u"},
        {"folder", "/no/such/folder"},
        {"albumId", "a"},
        {"albumName", "A"},
        {"tier", "original"}},
       "error cannot keep /no/such/folder in sync: No such file or directory"},
      {"watch_report", {{"account", "u"}, {"ruleId", 99}}, "error no watched folder with id 99"},
      {"watch_report_export_csv",
       {{"account", "u"}, {"ruleId", 1}, {"path", "report.csv"}},
       "error invalid args `path` for command `watch_report_export_csv`: not an absolute path"},
      {"watch_take", {{"account", "u"}}, "error command watch_take missing required key page"},
      {"watch_take", {{"account", "u"}, {"page", "main"}, {"quiet", "yes"}}, "error invalid args"},
  };
  // The arguments are printed on failure because several rows share a command name.
  for (const auto& c : cases) {
    EXPECT_THAT(call(c.name, c.args), StartsWith(c.expected)) << c.name << " " << c.args.dump();
  }
}

TEST_F(Table, TheJournalAndTheRulesRoundTripAsThePageSeesThem) {
  write_file(dir / "p" / "a.jpg", "abc");
  const auto path = (dir / "p" / "a.jpg").string();
  // Saved as "uploading" and expected back as "uploading": loading must not reset the state of an
  // interrupted upload.
  ok("upload_journal_save", {{"account", "u"}, {"items", {item("4:" + path, "uploading", path)}}});
  const auto loaded = ok("upload_journal_load", {{"account", "u"}});
  ASSERT_EQ(loaded["items"].size(), 1U);
  EXPECT_EQ(loaded["items"][0]["id"], "4:" + path);
  EXPECT_EQ(loaded["items"][0]["state"], "uploading");
  EXPECT_EQ(loaded["items"][0]["candidate"]["absPath"], path);
  EXPECT_EQ(loaded["items"][0]["tierPlan"]["tier"], "original");
  // The answer is 1 for the one stored id, and the load that follows must find nothing left.
  EXPECT_EQ(ok("upload_journal_discard", {{"account", "u"}, {"ids", {"4:" + path}}}), Json(1));
  EXPECT_EQ(ok("upload_journal_load", {{"account", "u"}})["items"].size(), 0U);

  // The folder is given as p/../p and must come back as plain p, so two spellings of one folder
  // end up as one rule.
  const auto rule = ok("watch_rule_add", {{"account", "u"},
                                          {"folder", (dir / "p" / ".." / "p").string()},
                                          {"albumId", "album-1"},
                                          {"albumName", "Harbour"},
                                          {"tier", "edge_2160"}});
  EXPECT_EQ(rule["folder"], (dir / "p").string());
  // Refused although the tier differs from the first rule's edge_2160: folder and album alone
  // decide what counts as a duplicate.
  EXPECT_EQ(call("watch_rule_add", {{"account", "u"},
                                    {"folder", (dir / "p").string()},
                                    {"albumId", "album-1"},
                                    {"albumName", "Harbour"},
                                    {"tier", "original"}}),
            "error this folder is already kept in sync with that album");
  const auto listed = ok("watch_rules_list", {{"account", "u"}});
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0]["albumName"], "Harbour");
  // Rules belong to an account, so another account sees none of them.
  EXPECT_EQ(ok("watch_rules_list", {{"account", "other"}}).size(), 0U);
  EXPECT_EQ(ok("watch_report", {{"account", "u"}, {"ruleId", rule["id"]}})["counts"]["uploaded"],
            0);
  // Removal uses the id that watch_rule_add returned and answers true when the rule was there.
  EXPECT_EQ(ok("watch_rule_remove", {{"account", "u"}, {"ruleId", rule["id"]}}), Json(true));
  EXPECT_EQ(ok("watch_rules_list", {{"account", "u"}}).size(), 0U);
}

TEST_F(Table, OnlyThePageHoldingTheLeaseTakesWatchedPhotos) {
  write_file(dir / "card" / "a.jpg", "abc");
  ok("watch_rule_add", {{"account", "u"},
                        {"folder", (dir / "card").string()},
                        {"albumId", "album-1"},
                        {"albumName", "Card"},
                        {"tier", "original"}});
  // The first page to ask owns the sync; a second window gets nothing.
  EXPECT_EQ(ok("watch_take", {{"account", "u"}, {"page", "main"}})["owner"], true);
  // The whole object is compared, so the refused page must get an empty batch list as well as
  // `owner` false.
  EXPECT_EQ(ok("watch_take", {{"account", "u"}, {"page", "second"}}),
            (Json{{"owner", false}, {"batches", Json::array()}}));
  Json files = Json::array();
  // The file is handed out only after it has settled, so the owner asks up to 100 times, 30 ms
  // apart, and stops at the first take that brings files.
  for (int i = 0; i < 100 && files.empty(); ++i) {
    std::this_thread::sleep_for(30ms);
    const auto taken = ok("watch_take", {{"account", "u"}, {"page", "main"}});
    for (const auto& batch : taken["batches"]) {
      EXPECT_EQ(batch["albumId"], "album-1");
      for (const auto& file : batch["files"]) files.push_back(file["relPath"]);
    }
  }
  EXPECT_EQ(files, Json::array({"a.jpg"}));
  // Once the owner lets go, the other page takes over.
  ok("watch_release", {{"page", "main"}});
  // The release named only the page, yet it frees account "u" for the second page at once.
  EXPECT_EQ(ok("watch_take", {{"account", "u"}, {"page", "second"}})["owner"], true);
}

// The same fixture without a service; "no data folder" is the reason its commands must report.
class Unavailable : public Table {
 protected:
  Unavailable() : Table(false) {}
};

TEST_F(Unavailable, EveryCommandSaysWhy) {
  // One journal command and one rule command stand for the table, both with valid arguments so
  // that the missing service is what fails them.
  for (const char* name : {"upload_journal_load", "watch_rules_list"}) {
    EXPECT_EQ(call(name, {{"account", "u"}}), "error sync state unavailable: no data folder")
        << name;
  }
  // Bad arguments are still named first.
  EXPECT_THAT(call("upload_journal_load", Json::object()),
              HasSubstr("missing required key account"));
}

}  // namespace
}  // namespace lumeno::watch
