// Tests of the sync state against real SQLite files: the journal's round trip and its hand-over to
// the ledger, per-account separation, watch rules and their reports, the CSV export, and a damaged
// file moved aside.
#include "watch/store.hpp"

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <utime.h>

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sync/test_support.hpp"

namespace lumeno::watch {
namespace {

using bridge::Json;
using sync::testing::TempDir;
using sync::testing::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Whole milliseconds, with the rest of the nanoseconds cut off: 5 s and 1,999,999 ns give 5001.
// item() records this value, and a finished item enters the ledger only while the file still has
// it, so rounding differently here could keep finished items out.
std::int64_t mtime_ms(const std::filesystem::path& path) {
  struct stat metadata {};
  ::stat(path.c_str(), &metadata);
  return static_cast<std::int64_t>(metadata.st_mtim.tv_sec) * 1000 +
         metadata.st_mtim.tv_nsec / 1000000;
}

class Store : public ::testing::Test {
 protected:
  Store() {
    // The data folder does not exist yet, so open() has to make it. A failure is thrown, since
    // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor.
    auto opened = SyncStore::open(dir / "data" / "sync.db");
    if (!opened) throw std::runtime_error(opened.error());
    store = std::move(*opened);
  }

  // An item for a file that exists with the given content.
  JournalItem item(const std::string& id, const std::string& name, std::string_view state,
                   std::optional<std::int64_t> rule = std::nullopt) {
    const auto path = dir / "photos" / name;
    if (!std::filesystem::exists(path)) write_file(path, "jpeg of " + name);
    JournalItem out;
    out.id = id;
    // stoll reads the leading digits and stops at the colon: "10:/p/b.jpg" gives 10. An id that
    // does not begin with a number would throw. The path within the id is only text here; the file
    // itself lies under photos.
    out.seq = std::stoll(id);
    out.album_id = "album-1";
    out.rule_id = rule;
    out.state = state;
    out.abs_path = path.string();
    out.rel_path = name;
    out.size_bytes = std::filesystem::file_size(path);
    out.mtime_ms = mtime_ms(path);
    out.candidate = Json{{"absPath", out.abs_path},
                         {"relPath", name},
                         {"sizeBytes", out.size_bytes},
                         {"mtimeMs", out.mtime_ms}};
    out.tier_plan = Json{{"tier", "edge_2160"}};
    return out;
  }

  std::vector<std::string> loaded_ids(std::string_view account) {
    std::vector<std::string> ids;
    const auto items = store->load_items(account).value();
    for (const auto& i : items) ids.push_back(i.id + "=" + i.state);
    return ids;
  }

  // Declared before the store because the constructor builds the store's path from it, and because
  // members are destroyed in reverse: the database is closed before the folder object goes.
  TempDir dir;
  std::unique_ptr<SyncStore> store;
};

TEST_F(Store, TheJournalKeepsUnfinishedItemsInQueueOrderAndHandsFinishedOnesToTheLedger) {
  auto a = item("2:/p/a.jpg", "a.jpg", "queued");
  auto b = item("10:/p/b.jpg", "b.jpg", "uploading");
  b.file_id = "f-b";
  auto c = item("3:/p/c.jpg", "c.jpg", "error");
  c.message = "cannot decode c.jpg";
  // Saved as 10, 2, 3 and expected back as 2, 3, 10: the order comes from seq as a number, not
  // from the order of saving, nor from the ids as text, which would put "10:" first.
  ASSERT_TRUE(store->save_items("acct", {b, a, c}, {}));
  EXPECT_THAT(loaded_ids("acct"),
              ElementsAre("2:/p/a.jpg=queued", "3:/p/c.jpg=error", "10:/p/b.jpg=uploading"));
  const auto loaded = store->load_items("acct").value();
  EXPECT_EQ(loaded[2].file_id, "f-b");
  EXPECT_EQ(loaded[1].message, "cannot decode c.jpg");
  EXPECT_EQ(Json::parse(loaded[0].tier_plan_text), (Json{{"tier", "edge_2160"}}));
  EXPECT_EQ(Json::parse(loaded[0].candidate_text)["relPath"], "a.jpg");

  // Another account of the same computer sees none of it.
  EXPECT_TRUE(loaded_ids("other").empty());

  // A damaged row (written by something else) is left out of what can be resumed, not fatal.
  sqlite3* raw = nullptr;
  // A second connection writes the row without going through the store. Its state is queued and
  // its account is acct, but the candidate is JSON cut off after the key, which nothing could
  // resume from.
  ASSERT_EQ(sqlite3_open((dir / "data" / "sync.db").c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "INSERT INTO queue_items VALUES ('acct', '5:/p/x.jpg', 5, 'album-1', "
                         "'queued', NULL, NULL, NULL, '{\"absPath\": ', NULL, 0)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  EXPECT_THAT(loaded_ids("acct"),
              ElementsAre("2:/p/a.jpg=queued", "3:/p/c.jpg=error", "10:/p/b.jpg=uploading"));

  // b is confirmed, a turns out to be in the album already: both leave the journal for the ledger.
  b.state = "done";
  b.sha256 = std::string(64, 'b');
  a.state = "skipped";
  // done becomes the outcome uploaded and skipped becomes already_there. Both files are untouched
  // since item() measured them, which the move to the ledger requires.
  ASSERT_TRUE(store->save_items("acct", {b, a}, {}));
  EXPECT_THAT(loaded_ids("acct"), ElementsAre("3:/p/c.jpg=error"));
  const auto ledger = store->ledger_under("album-1", (dir / "photos").string()).value();
  ASSERT_EQ(ledger.size(), 2U);
  EXPECT_EQ(ledger.at(b.abs_path).outcome, "uploaded");
  EXPECT_EQ(ledger.at(b.abs_path).size, b.size_bytes);
  EXPECT_EQ(ledger.at(a.abs_path).outcome, "already_there");
  EXPECT_TRUE(store->ledger_under("album-2", (dir / "photos").string()).value().empty());
  // "photo" is a prefix of "photos" as text but not a folder above it, so the lookup must match
  // whole path components.
  EXPECT_TRUE(store->ledger_under("album-1", (dir / "photo").string()).value().empty());

  // Discarding removes exactly the named items of that account.
  EXPECT_EQ(store->discard_items("other", {"3:/p/c.jpg"}).value(), 0);
  // Three ids, two removed: the damaged row is still in the table although load_items leaves it
  // out, so it counts, while an unknown id adds nothing and is no error.
  EXPECT_EQ(store->discard_items("acct", {"3:/p/c.jpg", "5:/p/x.jpg", "9:/none"}).value(), 2);
  EXPECT_TRUE(loaded_ids("acct").empty());
}

// Each item records size and mtime first and its file is altered afterwards: one gets another size
// (13 bytes become 33), one is removed, and one keeps its bytes but gets another mtime. All three
// are in a final state, so they leave the journal even though none reaches the ledger.
TEST_F(Store, AFileChangedSinceItWasPickedNeverEntersTheLedger) {
  auto grown = item("1:/p/g.jpg", "g.jpg", "done");
  write_file(grown.abs_path, "a longer jpeg than the one picked");
  auto gone = item("2:/p/v.jpg", "v.jpg", "done");
  std::filesystem::remove(gone.abs_path);
  auto touched = item("3:/p/t.jpg", "t.jpg", "done");
  const utimbuf later{1000000000, 1000000000};
  ::utime(touched.abs_path.c_str(), &later);
  ASSERT_TRUE(store->save_items("acct", {grown, gone, touched}, {}));
  EXPECT_TRUE(store->ledger_under("album-1", (dir / "photos").string()).value().empty());
  EXPECT_TRUE(loaded_ids("acct").empty());
}

TEST_F(Store, RulesAreOnePerFolderAndAlbumAndTheirReportsGoWithThem) {
  WatchRule rule{0, "acct", (dir / "photos").string(), "album-1", "Harbour", "edge_2160", 0};
  // The zeros in id and created_ms are filled in by add_rule. The pair of folder and album is what
  // may not repeat: the same folder with album-2 is accepted below.
  auto added = store->add_rule(rule).value();
  EXPECT_GT(added.id, 0);
  EXPECT_GT(added.created_ms, 0);
  EXPECT_EQ(store->add_rule(rule).error(), "this folder is already kept in sync with that album");
  rule.album_id = "album-2";
  auto second = store->add_rule(rule).value();
  EXPECT_EQ(store->rules("acct").value().size(), 2U);
  EXPECT_TRUE(store->rules("other").value().empty());
  EXPECT_FALSE(store->rule("other", added.id).value());

  // A watched item's journal entries write its rule's report, never the resumable journal.
  auto done = item("1:/p/a.jpg", "a.jpg", "done", added.id);
  auto failed = item("2:/p/b.jpg", "day 2/b.jpg", "error", added.id);
  failed.message = "upload failed (403 Forbidden): expired";
  auto waiting = item("3:/p/c.jpg", "c.jpg", "uploading", added.id);
  ASSERT_TRUE(store->save_items("acct", {done, failed, waiting}, {}));
  // Another account cannot write into this rule's report.
  ASSERT_TRUE(store->save_items("other", {item("4:/p/d.jpg", "d.jpg", "uploading", added.id)}, {}));
  ASSERT_TRUE(store->put_report(added.id, {{"notes.txt", "skipped", "not a photo", 9, 5}}, false));
  // A row already there is kept when only new rows are asked for.
  ASSERT_TRUE(store->put_report(added.id, {{"notes.txt", "waiting", "", 9, 6}}, true));
  EXPECT_TRUE(loaded_ids("acct").empty());

  const auto report = store->report(added.id, 10).value();
  EXPECT_EQ(report.counts.uploaded, 1);
  EXPECT_EQ(report.counts.failed, 1);
  EXPECT_EQ(report.counts.skipped, 1);
  // Only c.jpg waits: d.jpg came from the other account, and notes.txt kept its skipped row
  // because the second put_report asked for new rows only.
  EXPECT_EQ(report.counts.waiting, 1);
  std::vector<std::string> rows;
  for (const auto& row : report.rows)
    rows.push_back(row.rel_path + ":" + row.outcome + ":" + row.reason);
  EXPECT_THAT(rows,
              ElementsAre("day 2/b.jpg:failed:upload failed (403 Forbidden): expired",
                          "notes.txt:skipped:not a photo", "c.jpg:waiting:", "a.jpg:uploaded:"));
  EXPECT_TRUE(store->report(second.id, 10).value().rows.empty());

  EXPECT_FALSE(store->remove_rule("other", added.id).value());
  EXPECT_TRUE(store->remove_rule("acct", added.id).value());
  EXPECT_TRUE(store->report(added.id, 10).value().rows.empty());
  // What was uploaded stays known: adding the folder back costs no upload.
  EXPECT_EQ(store->ledger_under("album-1", (dir / "photos").string()).value().size(), 1U);
}

TEST_F(Store, TheCsvExportQuotesTextAndDisarmsFormulas) {
  auto added = store->add_rule({0, "acct", dir.str(), "album-1", "Harbour", "original", 0}).value();
  ASSERT_TRUE(store->put_report(added.id,
                                {{"a, \"quoted\".jpg", "failed", "line one\nline two", 10, 0},
                                 {"=cmd.jpg", "already_there", "", std::nullopt, 1700000000000},
                                 {"b.jpg", "uploaded", "", 3, 0}},
                                false));
  const auto file = dir / "report.csv";
  EXPECT_EQ(store->write_report_csv(added.id, file).value(), 3);
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The rows come out in path order, not as inserted. A comma, quote or line break makes a field
  // quoted, with inner quotes doubled, and a leading = gets an apostrophe so that a spreadsheet
  // shows it as text. A missing size is an empty field. Rows end in CRLF, while the line break
  // inside a reason stays a plain LF.
  EXPECT_EQ(text.str(),
            "file,outcome,reason,size_bytes,updated_utc\r\n"
            "'=cmd.jpg,already there,,,2023-11-14T22:13:20Z\r\n"
            "\"a, \"\"quoted\"\".jpg\",failed,\"line one\nline two\",10,1970-01-01T00:00:00Z\r\n"
            "b.jpg,uploaded,,3,1970-01-01T00:00:00Z\r\n");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".partial"));
  EXPECT_THAT(store->write_report_csv(added.id, dir / "missing" / "r.csv").error(),
              HasSubstr("cannot write"));
}

TEST_F(Store, ADamagedFileIsMovedAsideAndANewStateBegins) {
  const auto file = dir / "other" / "sync.db";
  // 8192 bytes without the SQLite header cannot be read as a database; the size is checked again
  // below to show that the file was kept whole. It lies in a folder of its own because the
  // fixture's store already has data/sync.db open.
  write_file(file, std::string(8192, 'x'));
  auto opened = SyncStore::open(file);
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE((*opened)->moved_aside());
  EXPECT_THAT((*opened)->moved_aside()->string(), HasSubstr("sync.db.broken-"));
  EXPECT_EQ(std::filesystem::file_size(*(*opened)->moved_aside()), 8192U);
  EXPECT_TRUE((*opened)->rules("acct").value().empty());

  // A folder that cannot be made is a plain error.
  write_file(dir / "blocker", "not a folder");
  EXPECT_THAT(SyncStore::open(dir / "blocker" / "sync.db").error(), HasSubstr("cannot create"));
}

}  // namespace
}  // namespace lumeno::watch
