// The update flow against a loopback feed: what is offered, what is refused with which text, the
// download events, and that nothing changes in the install prefix unless the release verifies.
#include "services/updater/updater.hpp"

#include <gtest/gtest.h>

#include "services/updater/test_support.hpp"

namespace lumeno::updater {
namespace {

using namespace testing;
using bridge::Json;
using namespace std::chrono_literals;

// Runs the updater against a local HTTP server, with real signatures and a temporary install
// prefix. The fixture creates two signing keys once per suite, and for each test a fresh prefix
// holding version 0.1.2, a release archive and a snapshot of the prefix. Tests set the server's
// answers first, then call check, download and install on one updater, since offers live inside
// that object. The recorder collects the download events, and comparing snapshots shows whether
// the prefix was touched.
class Recorder : public bridge::EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  // Returns a copy of everything recorded so far. Nothing clears the list, so a test with several
  // downloads has to read it before starting the next one.
  std::vector<Json> payloads() {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const auto& [name, payload] : events_) {
      // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
      // compile in a function that returns a vector.
      EXPECT_EQ(name, kDownloadEvent);
      out.push_back(payload);
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

class UpdaterFlow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without the program the three pointers stay null. SetUp then skips each test before any of
    // them is used, and deleting null in the teardown does nothing.
    if (!have_minisign()) return;
    keys = new TempDir;
    fs::create_directories(keys->path() / "a");
    fs::create_directories(keys->path() / "b");
    ours = new Signer(keys->path() / "a");
    // A second key pair in its own folder, used to sign a release with a key the updater is not
    // configured for.
    theirs = new Signer(keys->path() / "b");
  }
  static void TearDownTestSuite() {
    // The signers go before the temporary folder in which they were set up.
    delete ours;
    delete theirs;
    delete keys;
  }

  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!have_minisign()) GTEST_SKIP() << "the minisign program is not installed";
    // An installed 0.1.2, as a user would have it.
    prefix = tmp.path() / "app";
    fs::create_directories(prefix / "versions" / "0.1.2");
    write_file(prefix / "versions" / "0.1.2" / "lumeno", "old program");
    // The link target is relative, so it resolves from the prefix itself: current leads to
    // prefix/versions/0.1.2.
    fs::create_directory_symlink("versions/0.1.2", prefix / "current");
    // Taken after the old version is in place, so a later comparison catches changes to its files
    // as well as additions.
    before = snapshot(prefix);

    // The archive has an executable at the top, a folder, a plain file and a link. From share,
    // "../lumeno" leads back to the top-level program, which the install test reads through.
    archive = make_tar_gz({{"lumeno", ArchiveEntry::kFile, "new program", 0755},
                           {"share", ArchiveEntry::kDir, "", 0755},
                           {"share/notes.txt", ArchiveEntry::kFile, "hello"},
                           {"share/lumeno", ArchiveEntry::kSymlink, "../lumeno"}});
  }

  // require_https keeps its default of false, as the local server is reached over plain http. The
  // current version matches the one SetUp installs.
  UpdaterConfig config(std::vector<std::string> platform_keys = linux_platform_keys()) {
    UpdaterConfig c;
    c.endpoint = server.url("/latest/latest.json");
    c.public_key = ours->public_key();
    c.current_version = "0.1.2";
    c.platform_keys = std::move(platform_keys);
    c.install_prefix = prefix;
    return c;
  }
  // Each call builds a new updater with no offers, so ids start again at 1, while all of them
  // report to the same recorder.
  std::unique_ptr<Updater> updater(std::vector<std::string> platform_keys = linux_platform_keys()) {
    return std::make_unique<Updater>(config(std::move(platform_keys)), events);
  }

  // Serves `bytes` at /release.tar.gz and returns the signature `signer` makes over `signed_bytes`.
  std::string serve_release(const std::string& bytes, const Signer& signer,
                            const std::string& signed_bytes) {
    // The served and the signed bytes are separate arguments so that a test can make them differ.
    // For a valid release both are the same archive.
    server.answer("/release.tar.gz", {200, bytes});
    const fs::path file = tmp.path() / "release.tar.gz";
    write_file(file, signed_bytes);
    return signer.sign(file);
  }

  void serve_feed(const Json& doc) { server.answer("/latest/latest.json", {200, doc.dump()}); }

  // The updater reads version, notes and platforms; pub_date is there as an extra field that it
  // has to tolerate.
  Json feed(std::string version, Json platforms) {
    return Json{{"version", std::move(version)},
                {"notes", "Faster uploads."},
                {"pub_date", "2025-06-01T12:00:00Z"},
                {"platforms", std::move(platforms)}};
  }

  Json our_entry(const std::string& signature) {
    return {{"url", server.url("/release.tar.gz")}, {"signature", signature}};
  }

  // Static pointers, because the keys are created in SetUpTestSuite and shared by the suite,
  // whereas the members below are new for each test.
  static inline TempDir* keys = nullptr;
  static inline Signer* ours = nullptr;
  static inline Signer* theirs = nullptr;
  TempDir tmp;
  LoopbackServer server;
  Recorder events;
  fs::path prefix;
  std::map<std::string, std::string> before;
  std::string archive;
};

TEST_F(UpdaterFlow, NothingIsOfferedUnlessTheVersionIsNewer) {
  const std::string sig = serve_release(archive, *ours, archive);
  // Besides equal and older versions, the list covers a "v" prefix and build metadata, neither of
  // which makes 0.1.2 newer, and 0.1.2-rc.1, which sorts before the final 0.1.2.
  for (const char* version : {"0.1.2", "v0.1.2", "0.1.2+rebuild", "0.1.1", "0.1.2-rc.1", "0.0.9"}) {
    serve_feed(feed(version, {{"linux-x86_64-tar", our_entry(sig)}}));
    auto offered = updater()->check(5s);
    ASSERT_TRUE(offered) << version << ": " << offered.error();
    EXPECT_TRUE(offered->is_null()) << version;
  }
  // Not newer means no entry is needed for this platform at all.
  serve_feed(feed("0.1.2", Json::object()));
  // With an empty platforms object a newer version would be an error, so null here shows that the
  // versions are compared before the platform lookup.
  EXPECT_TRUE(updater()->check(5s).value().is_null());
  EXPECT_EQ(server.requests("/release.tar.gz"), 0);
  EXPECT_EQ(snapshot(prefix), before);
}

TEST_F(UpdaterFlow, NewerReleaseIsDownloadedVerifiedAndInstalled) {
  const std::string sig = serve_release(archive, *ours, archive);
  // The package-kind key wins over the plain platform key, which here names something else.
  serve_feed(
      feed("0.2.0", {{"windows-x86_64", {{"url", "https://x.invalid/a.exe"}, {"signature", "x"}}},
                     {"linux-x86_64", {{"url", server.url("/other.AppImage")}, {"signature", "x"}}},
                     {"linux-x86_64-tar", our_entry(sig)}}));
  auto up = updater();
  auto offered = up->check(5s);
  ASSERT_TRUE(offered) << offered.error();
  // The whole text is compared, so the order in which check fills in the fields matters too.
  EXPECT_EQ(offered->dump(),
            R"({"rid":1,"version":"0.2.0","currentVersion":"0.1.2","body":"Faster uploads."})");

  ASSERT_TRUE(up->download(1, 5s));
  const auto seen = events.payloads();
  // At least started, one progress and finished. This has to be an ASSERT, since front and back on
  // an empty vector are undefined.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().dump(),
            fmt::format(R"({{"rid":1,"event":"started","contentLength":{}}})", archive.size()));
  EXPECT_EQ(seen.back().dump(), R"({"rid":1,"event":"finished"})");
  std::size_t total = 0;
  // Skips the first and last events, so everything between them must be progress. Writing i + 1 <
  // size avoids subtracting from an unsigned size.
  for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i]["event"], "progress");
    EXPECT_EQ(seen[i]["rid"], 1);
    total += seen[i]["chunkLength"].get<std::size_t>();
  }
  // How the transfer is split into chunks is left open; only the sum of their lengths is fixed.
  EXPECT_EQ(total, archive.size());
  EXPECT_EQ(snapshot(prefix), before) << "downloading alone installs nothing";

  ASSERT_TRUE(up->install(1));
  EXPECT_EQ(fs::read_symlink(prefix / "current"), "versions/0.2.0");
  EXPECT_EQ(read_file(prefix / "current" / "lumeno"), "new program");
  // Read through the link inside share, so this also shows that the archive's symlink was
  // installed and resolves within the new version.
  EXPECT_EQ(read_file(prefix / "current" / "share" / "lumeno"), "new program");
  EXPECT_NE(fs::status(prefix / "current" / "lumeno").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  // The release it replaced stays, to go back to; the offer is used up.
  EXPECT_EQ(read_file(prefix / "versions" / "0.1.2" / "lumeno"), "old program");
  // The offer is still known but its bytes were dropped after the install, hence this text and not
  // "no update is known".
  EXPECT_EQ(up->install(1).error(), "the update 1 has not been downloaded");
  EXPECT_EQ(server.requests("/other.AppImage"), 0);
}

TEST_F(UpdaterFlow, PlainPlatformKeyIsTheFallback) {
  const std::string sig = serve_release(archive, *ours, archive);
  // The pre-release is still newer than 0.1.2, because the patch number 3 against 2 decides before
  // the beta suffix counts.
  serve_feed(feed("0.1.3-beta.1", {{"linux-x86_64", our_entry(sig)}}));
  auto up = updater();
  auto offered = up->check(5s);
  // A null result would also count as success, so the test insists on an object before reading the
  // id from it.
  ASSERT_TRUE(offered && offered->is_object()) << (offered ? offered->dump() : offered.error());
  ASSERT_TRUE(up->download((*offered)["rid"].get<std::int64_t>(), 5s));
  ASSERT_TRUE(up->install((*offered)["rid"].get<std::int64_t>()));
  EXPECT_EQ(fs::read_symlink(prefix / "current"), "versions/0.1.3-beta.1");
}

TEST_F(UpdaterFlow, ReleaseDocumentRefusals) {
  // The signature only has to be a non-empty string here: check stores it, and verification waits
  // until download.
  const Json good = our_entry("c2ln");
  struct Case {
    std::string document;
    std::vector<std::string> platform_keys;
    std::string error;
  };
  // The first two cases differ in the number of keys tried, as a single key has its own wording.
  // The next four leave url or signature missing, empty or null, and the last four break the
  // document itself.
  const std::vector<Case> cases = {
      {feed("0.2.0", {{"windows-x86_64", good}, {"linux-aarch64", good}}).dump(),
       linux_platform_keys(),
       "None of the fallback platforms `[\"linux-x86_64-tar\", \"linux-x86_64\"]` were found in "
       "the response `platforms` object"},
      {feed("0.2.0", {{"windows-x86_64", good}}).dump(),
       {"linux-x86_64"},
       "the platform `linux-x86_64` was not found in the response `platforms` object"},
      {feed("0.2.0", {{"linux-x86_64-tar", {{"signature", "c2ln"}}}}).dump(), linux_platform_keys(),
       "the `url` field was not set on the updater response"},
      {feed("0.2.0", {{"linux-x86_64", {{"url", ""}, {"signature", "c2ln"}}}}).dump(),
       linux_platform_keys(), "the `url` field was not set on the updater response"},
      {feed("0.2.0", {{"linux-x86_64-tar", {{"url", server.url("/release.tar.gz")}}}}).dump(),
       linux_platform_keys(), "the `signature` field was not set on the updater response"},
      {feed("0.2.0", {{"linux-x86_64-tar",
                       {{"url", server.url("/release.tar.gz")}, {"signature", nullptr}}}})
           .dump(),
       linux_platform_keys(), "the `signature` field was not set on the updater response"},
      {R"({"version": "0.2.0", "platforms": [])", linux_platform_keys(),
       "the release document is not valid JSON: "},
      {R"({"notes": "x", "platforms": {}})", linux_platform_keys(),
       "the release document has no `version`"},
      {R"({"version": "2.0", "platforms": {}})", linux_platform_keys(),
       "the release document's version: `2.0` is not a semantic version"},
      {R"({"version": "0.2.0"})", linux_platform_keys(),
       "the release document has no `platforms` object"},
  };
  for (const auto& c : cases) {
    server.answer("/latest/latest.json", {200, c.document});
    auto offered = updater(c.platform_keys)->check(5s);
    ASSERT_FALSE(offered) << c.document << " offered " << offered->dump();
    // Only the start is compared, since the JSON error goes on with the parser's own message.
    EXPECT_TRUE(offered.error().starts_with(c.error)) << offered.error();
  }
  EXPECT_EQ(server.requests("/release.tar.gz"), 0);
  EXPECT_EQ(snapshot(prefix), before);
}

TEST_F(UpdaterFlow, UnverifiedDownloadsAreNeverInstalled) {
  const fs::path other = tmp.path() / "other";
  struct Case {
    const char* what;
    std::string signature;
    std::string error;
  };
  const std::string tampered = make_tar_gz({{"lumeno", ArchiveEntry::kFile, "evil", 0755}});
  // Both serve_release calls run while this list is built, before the loop. That works because
  // both serve the same archive, and only the signatures differ: one made with the other key, one
  // made over different bytes.
  const std::vector<Case> cases = {
      {"another key", serve_release(archive, *theirs, archive),
       "the update was signed with the key "},
      {"tampered file", serve_release(archive, *ours, tampered),
       "the update signature does not match the downloaded file"},
  };
  for (const auto& c : cases) {
    serve_feed(feed("0.2.0", {{"linux-x86_64-tar", our_entry(c.signature)}}));
    auto up = updater();
    auto rid = up->check(5s).value()["rid"].get<std::int64_t>();
    auto downloaded = up->download(rid, 5s);
    ASSERT_FALSE(downloaded) << c.what;
    EXPECT_TRUE(downloaded.error().starts_with(c.error)) << c.what << ": " << downloaded.error();
    // The failed check stored no bytes, so install refuses even though the transfer itself
    // completed.
    EXPECT_EQ(up->install(rid).error(), fmt::format("the update {} has not been downloaded", rid));
    EXPECT_EQ(snapshot(prefix), before) << c.what;
  }
}

TEST_F(UpdaterFlow, TransferFailuresAndUnknownLength) {
  const std::string sig = serve_release(archive, *ours, archive);
  serve_feed(feed("0.2.0", {{"linux-x86_64-tar", our_entry(sig)}}));
  // One updater and one id serve all the downloads below, so each also shows that the previous
  // one, failed or not, released its claim. Otherwise the error would say the update is already
  // being downloaded.
  auto up = updater();
  const auto rid = up->check(5s).value()["rid"].get<std::int64_t>();

  // Without a Content-Length the start event says null; the chunks still add up.
  server.answer("/release.tar.gz", {200, archive, /*announce_length=*/false});
  ASSERT_TRUE(up->download(rid, 5s));
  // Read before the later downloads add their own events.
  auto seen = events.payloads();
  EXPECT_EQ(seen.front().dump(), R"({"rid":1,"event":"started","contentLength":null})");
  std::size_t total = 0;
  for (const auto& e : seen)
    if (e["event"] == "progress") total += e["chunkLength"].get<std::size_t>();
  EXPECT_EQ(total, archive.size());

  server.answer("/release.tar.gz", {404, "gone"});
  EXPECT_EQ(up->download(rid, 5s).error(),
            fmt::format("could not download the update from {}: the server answered HTTP 404",
                        server.url("/release.tar.gz")));
  // The answer is set up with 1 s while the download is given 300 ms, so the time limit is what
  // ends it.
  server.answer("/release.tar.gz", {200, archive, true, 1s});
  EXPECT_EQ(up->download(rid, 300ms).error(),
            fmt::format("could not download the update from {}: the transfer did not complete "
                        "within 300 ms",
                        server.url("/release.tar.gz")));
  // The id was never handed out, so the claim fails before anything is requested.
  EXPECT_EQ(up->download(42, 5s).error(), "no update is known as 42");

  server.answer("/latest/latest.json", {500, "oops"});
  EXPECT_EQ(
      up->check(5s).error(),
      fmt::format("could not fetch the release document from {}: the server answered HTTP 500",
                  server.url("/latest/latest.json")));
  EXPECT_EQ(snapshot(prefix), before);
}

TEST_F(UpdaterFlow, ReleaseBuildsRefusePlainHttpAndBuildsWithoutAKeyCheckNothing) {
  auto https_only = config();
  https_only.require_https = true;
  // The address appears twice in the expected text: once from check and once from the refusal that
  // fetch returns.
  EXPECT_EQ(Updater(https_only, events).check(5s).error(),
            fmt::format("could not fetch the release document from {0}: refusing to fetch `{0}`: "
                        "only https URLs are allowed",
                        server.url("/latest/latest.json")));
  auto keyless = config();
  // An empty key counts as malformed, not as permission to skip verification.
  keyless.public_key = "";
  EXPECT_TRUE(
      Updater(keyless, events).check(5s).error().starts_with("the update public key is malformed"));
  // Covers both updaters above: the http refusal and the key error each come before a request
  // reaches the server.
  EXPECT_EQ(server.requests("/latest/latest.json"), 0);
}

}  // namespace
}  // namespace lumeno::updater
