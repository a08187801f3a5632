// Tests of the sync engine's command table through register_commands and the real dispatcher:
// argument decoding texts, the JSON answers, progress events on the event channel, and the cache
// directory that the transform and the clean-up resolve first.
#include "sync/commands.hpp"

#include "image/format.hpp"

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/json_text.hpp"
#include "sync/loopback_server.hpp"
#include "sync/test_support.hpp"

namespace lumeno::sync {
namespace {

namespace fs = std::filesystem;
using bridge::Json;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::TempDir;
using testing::write_file;

// Progress events arrive through emit while the test body reads the list through lines(), so the
// mutex guards lines_ against both happening at once.
class RecordingEvents final : public bridge::EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    const std::lock_guard lock(mutex_);
    // One event becomes one line, the name, a space and the compact JSON, so a test can compare
    // name, payload and order as plain strings.
    lines_.push_back(std::string(event) + " " + payload.dump());
  }
  // Returns a copy made under the lock, so a matcher can walk it while further events are still
  // being added.
  std::vector<std::string> lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Member order matters here. The dispatcher is built from references to runtime and events, and
// its upload_put_file handler holds uploads by reference. Declared last, it is constructed after
// them and destroyed before them.
class Commands : public ::testing::Test {
 protected:
  // The commands over a per-user cache folder of the test's own, or without one for its reason.
  explicit Commands(std::optional<std::string> no_cache_reason = std::nullopt) {
    // Starts as the temporary folder and is replaced by the error when a reason was given. The
    // members are already built when this body runs, so user_cache_home exists by now.
    UserCacheDir user_cache = user_cache_home.path();
    if (no_cache_reason) user_cache = std::unexpected(std::move(*no_cache_reason));
    // No proxy_for is passed, so the upload handler finds an empty function and hands no proxy on
    // to the transfer.
    register_commands(dispatcher, uploads, user_cache);
  }

  std::string call(const std::string& name, Json args) {
    return call_args(bridge::Args::from_json(name, std::move(args)));
  }
  // Takes ready-made Args, so a test can also send a payload that is not JSON, which call() cannot
  // express.
  std::string call_args(bridge::Args args) {
    auto future = start(std::move(args));
    if (!future.valid()) return "not handled";
    return answer(future);
  }
  // Dispatches without waiting; an invalid future when no command has the name.
  std::future<bridge::CommandResult> start(bridge::Args args) {
    // The promise is shared with the completion callback, which may run after this method has
    // returned. Even when answer() has given up with "timeout", a late result still lands in a
    // live promise.
    auto promise = std::make_shared<std::promise<bridge::CommandResult>>();
    auto future = promise->get_future();
    // The name is copied out first because args is moved away in the same call that passes the
    // name.
    const std::string name = args.command();
    if (!dispatcher.dispatch(name, std::move(args), [promise](bridge::CommandResult result) {
          promise->set_value(std::move(result));
        })) {
      return {};
    }
    return future;
  }
  static std::string answer(std::future<bridge::CommandResult>& future) {
    // Bounds the wait, so a command that never answers shows up as a failed comparison with
    // "timeout" instead of a test that hangs at this point.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "timeout";
    // get() empties the future, so answer() can be called once per future.
    const auto result = future.get();
    // A success is rendered as JSON and an error as bare text: a digest reads ok "8f8c..." with
    // its quotes, a failure reads error followed by the message.
    return result ? "ok " + bridge::to_json_text(*result) : "error " + result.error();
  }

  TempDir user_cache_home;
  // Must match the folder the commands derive from the user cache, since tests put files here
  // directly. It is only named, not created, and the pass-through test relies on that.
  std::filesystem::path cache = user_cache_home / "upload-transforms";
  // SlowUploadsHoldNoBlockingWorker depends on the number of blocking workers. With a third one,
  // the hash would finish early even if both uploads held a worker each.
  bridge::Runtime runtime{2, 2};
  UploadEngine uploads;
  RecordingEvents events;
  bridge::Dispatcher dispatcher{runtime, events};
};

// Each faulty row fails while its arguments are decoded, before any work starts, so the root "/"
// is not scanned and the URL on port 9 is not contacted. Handlers decode in a fixed order, so a
// row's other bad or missing keys must come later than the one it expects to see reported.
TEST_F(Commands, ArgumentDecodingFailuresAreTheBridgeTexts) {
  const Json transform_base = {{"path", "/x.jpg"}, {"quality", 80}};
  const struct {
    const char* name;
    Json args;
    // Only the start of the answer is compared: for invalid values, the detail after the colon is
    // left open.
    const char* expected;
  } cases[] = {
      {"upload_scan_folder", Json::object(),
       "error command upload_scan_folder missing required key root"},
      {"upload_scan_folder",
       {{"root", 5}},
       "error invalid args `root` for command `upload_scan_folder`: "},
      {"upload_inspect_files",
       {{"paths", {"a", 1}}},
       "error invalid args `paths` for command `upload_inspect_files`: "},
      {"upload_scan_folder",
       {{"root", "/"}, {"preferRaw", "yes"}},
       "error invalid args `preferRaw` for command `upload_scan_folder`: "},
      {"upload_inspect_files",
       {{"paths", Json::array()}, {"preferRaw", 1}},
       "error invalid args `preferRaw` for command `upload_inspect_files`: "},
      {"upload_hash_file", nullptr, "error command upload_hash_file missing required key path"},
      {"upload_transform_file",
       {{"path", "/x.jpg"}, {"quality", 256}, {"fallbackEdges", Json::array()}},
       "error invalid args `quality` for command `upload_transform_file`: "},
      {"upload_transform_file", transform_base,
       "error command upload_transform_file missing required key fallbackEdges"},
      {"upload_transform_file",
       {{"path", "/x.jpg"}, {"quality", 80}, {"maxEdge", -1}, {"fallbackEdges", Json::array()}},
       "error invalid args `maxEdge` for command `upload_transform_file`: "},
      {"upload_put_file",
       {{"key", "k"},
        {"uploadUrl", "http://127.0.0.1:9/"},
        {"headers", {{"x", 1}}},
        {"path", "/x"}},
       "error invalid args `headers` for command `upload_put_file`: "},
      {"upload_put_file",
       {{"key", "k"}, {"headers", Json::object()}, {"path", "/x"}},
       "error command upload_put_file missing required key uploadUrl"},
      {"upload_cleanup_transforms",
       {{"paths", "one"}},
       "error invalid args `paths` for command `upload_cleanup_transforms`: "},
      {"upload_scan", Json::object(), "not handled"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(call(c.name, c.args), StartsWith(c.expected)) << c.name << " " << c.args.dump();
  }
  EXPECT_EQ(call_args(bridge::Args::from_bytes("upload_hash_file")),
            "error command upload_hash_file expected a value for key path but the IPC call used a "
            "bytes payload");
}

TEST_F(Commands, FormatsSayWhetherRawIsConverted) {
  EXPECT_EQ(call("upload_formats", Json::object()),
            image::kRawBuild ? R"(ok {"rawConversion":true})" : R"(ok {"rawConversion":false})");
}

// The file b.png holds just the three letters png, yet is expected as image/png with size 3, so a
// scan goes by the name and not the content. The text file is not listed but shows up as the 1 in
// "ignored".
TEST_F(Commands, ScanInspectAndHashAnswerJson) {
  TempDir dir;
  write_file(dir / "b.png", "png");
  write_file(dir / "a.txt");
  // absPath is expected with links resolved, so the comparison also holds where the temporary
  // folder is itself reached through a link.
  const auto canonical = fs::canonical(dir.path()).string();
  // The unknown key "extra" must be ignored, not refused.
  const auto scanned = call("upload_scan_folder", {{"root", dir.str()}, {"extra", true}});
  EXPECT_THAT(scanned,
              StartsWith(R"(ok {"files":[{"absPath":")" + canonical +
                         R"(/b.png","name":"b.png","relPath":"b.png","sizeBytes":3,"mtimeMs":)"));
  // The start and the end are matched separately because the modification time between them
  // differs from run to run.
  EXPECT_THAT(
      scanned,
      ::testing::EndsWith(
          R"(,"mimeType":"image/png","needsConversion":false}],"skipped":[],"ignored":1})"));
  EXPECT_THAT(call("upload_scan_folder", {{"root", dir.str() + "/nope"}}),
              StartsWith("error cannot read " + dir.str() + "/nope: "));

  // A folder among the picked files is not an error and is not scanned: the command still succeeds
  // and lists it under "skipped".
  EXPECT_EQ(call("upload_inspect_files", {{"paths", {dir.str()}}}),
            R"(ok {"files":[],"skipped":[{"name":")" + dir.path().filename().string() +
                R"(","reason":"not a file"}],"ignored":0})");

  EXPECT_EQ(call("upload_hash_file", {{"path", (dir / "b.png").string()}}),
            // printf png | sha256sum
            R"(ok "8f8cbb7dcf46e0bc7d53265749a6c17d116093a6ba95e442764060c76fd4a86c")")
      << "digest of the three bytes png";
}

TEST_F(Commands, PutFileEmitsProgressEventsTaggedWithItsKey) {
  TempDir dir;
  write_file(dir / "p.jpg", "hello");
  testing::LoopbackServer server({});
  EXPECT_EQ(call("upload_put_file", {{"key", "file-7"},
                                     {"uploadUrl", server.url()},
                                     {"headers", {{"x-amz-acl", "private"}}},
                                     {"path", (dir / "p.jpg").string()}}),
            // printf hello | sha256sum: the bytes sent, for the confirm
            R"(ok {"sha256":"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"})");
  // ElementsAre fixes both the number and the order of events, so the repeated 5 of 5 is part of
  // what is expected. Reading the list right after the answer also requires the last event to be
  // emitted before the command answers.
  EXPECT_THAT(events.lines(),
              ElementsAre(R"(upload-progress {"key":"file-7","sentBytes":5,"totalBytes":5})",
                          R"(upload-progress {"key":"file-7","sentBytes":5,"totalBytes":5})"));

  // rfind with position 0 can match only at the very start, so a result of 0 means the answer
  // begins with this text. The line break in the value would otherwise start a second header on
  // the wire.
  EXPECT_EQ(call("upload_put_file", {{"key", "k"},
                                     {"uploadUrl", server.url()},
                                     {"headers", {{"x-amz-acl", "private\r\nX: y"}}},
                                     {"path", (dir / "p.jpg").string()}})
                .rfind("error upload failed: invalid HTTP header value for x-amz-acl", 0),
            0U);
  // The one connection belongs to the first upload; the refused one must fail before it reaches
  // the server.
  EXPECT_EQ(server.connections(), 1);
}

// The runtime has two blocking workers here; two uploads on a slow link must not take both, or
// hashing and transforms would wait for the network.
TEST_F(Commands, SlowUploadsHoldNoBlockingWorker) {
  TempDir dir;
  write_file(dir / "p.jpg", testing::pattern_bytes(1'048'576));
  testing::LoopbackServer::Options slow;
  // 1,048,576 bytes in pieces of 16,384 make 64 reads, and 64 times 20 ms is about 1.3 s.
  slow.read_size = 16 * 1024;
  slow.read_delay = std::chrono::milliseconds(20);  // about 1.3 s per upload, one at a time
  testing::LoopbackServer server(slow);
  const Json put = {{"key", "k"},
                    {"uploadUrl", server.url()},
                    {"headers", Json::object()},
                    {"path", (dir / "p.jpg").string()}};
  // start() does not wait, so both uploads are under way when the hash is requested.
  auto first = start(bridge::Args::from_json("upload_put_file", put));
  auto second = start(bridge::Args::from_json("upload_put_file", put));

  EXPECT_THAT(call("upload_hash_file", {{"path", (dir / "p.jpg").string()}}), StartsWith("ok \""));
  // Each upload needs over a second; the hash needs milliseconds unless it queued behind one.
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Both answers are awaited before the test ends, because the file and the server the uploads use
  // are locals that go away with it.
  EXPECT_THAT(answer(first), StartsWith(R"(ok {"sha256":")"));
  EXPECT_THAT(answer(second), StartsWith(R"(ok {"sha256":")"));
  EXPECT_EQ(server.connections(), 2);
}

// GoogleTest builds a fixture without arguments, so passing a reason to the base constructor takes
// a class of its own.
class CommandsWithoutCache : public Commands {
 protected:
  CommandsWithoutCache() : Commands("neither $XDG_CACHE_HOME nor $HOME is set") {}
};

// The arguments are all valid because decoding errors would be reported before the missing
// directory. /x.jpg need not exist, as neither command gets as far as looking at it.
TEST_F(CommandsWithoutCache, TransformAndCleanupResolveTheCacheDirectoryFirst) {
  // A pass-through call (no maxEdge) fails too: the directory comes before any work.
  EXPECT_THAT(call("upload_transform_file",
                   {{"path", "/x.jpg"}, {"quality", 80}, {"fallbackEdges", Json::array()}}),
              StartsWith("error no cache directory: "));
  EXPECT_THAT(call("upload_cleanup_transforms", {{"paths", {"/x.jpg"}}}),
              StartsWith("error no cache directory: "));
}

// The length 45 is 8 bytes of signature, 25 of IHDR (4 length, 4 type, 13 data, 4 CRC) and 12 of
// IEND. It has to be given explicitly, since the literal contains NUL bytes and would otherwise
// end at the first.
TEST_F(Commands, TransformWithoutOrWithNullMaxEdgePassesTheFileThrough) {
  TempDir dir;
  // The smallest whole PNG: its signature, a 1x1 IHDR and IEND (the CRCs as libpng writes them).
  write_file(dir / "p.png",
             std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0"
                         "\x90\x77\x53\xde\0\0\0\0IEND\xae\x42\x60\x82",
                         45));
  const Json base = {
      {"path", (dir / "p.png").string()}, {"quality", 80}, {"fallbackEdges", Json::array()}};
  Json with_null = base;
  with_null["maxEdge"] = nullptr;
  const auto absent = call("upload_transform_file", base);
  EXPECT_EQ(absent, call("upload_transform_file", with_null));
  EXPECT_THAT(absent, StartsWith(R"(ok {"path":")" + (dir / "p.png").string() +
                                 R"(","sizeBytes":45,"mimeType":"image/png")"));
  EXPECT_THAT(absent, ::testing::HasSubstr(R"("transformed":false,"maxEdge":null})"));
  // A pass-through answers with the source's own path and must not even create the cache
  // directory.
  EXPECT_FALSE(fs::exists(cache));
}

// The path outside the cache is passed over without an error, so the answer is a count of 1 and
// not a failure.
TEST_F(Commands, CleanupDeletesInsideTheUsersCacheOnly) {
  TempDir dir;
  write_file(cache / "a-1-0.jpg");
  write_file(dir / "source.jpg");
  EXPECT_EQ(call("upload_cleanup_transforms",
                 {{"paths", {(cache / "a-1-0.jpg").string(), (dir / "source.jpg").string()}}}),
            "ok 1");
  EXPECT_TRUE(fs::exists(dir / "source.jpg"));
}

// Paths that would make the engine read another file than the one named, or wait forever: a NUL
// inside the path, a FIFO, a device behind a photo's name, and a file too large to load.
TEST_F(Commands, HostilePathsAreRefusedWithoutBlockingOrFollowing) {
  TempDir dir;
  // This file exists so that a path cut at its NUL would name something readable: the hash would
  // then succeed and the row would fail.
  write_file(dir / "a", "a");
  write_file(dir / "IMG_1.JPG", "jpeg");
  // Seen whole, the name built from this ends in .jpg; cut at the NUL, it would open a GIF.
  write_file(dir / "a.gif", "GIF89a");
  write_file(cache / "c.jpg");
  const auto fifo = (dir / "pipe.jpg").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto zero = (dir / "zero.heic").string();
  fs::create_symlink("/dev/zero", zero);
  // Sparse: a gigabyte on paper, nothing on disk.
  const auto huge = (dir / "huge.heic").string();
  write_file(huge);
  // 1,100,000,000 bytes lies above the 805,306,368 (768 times 1024 times 1024) that the last row
  // names as the limit.
  fs::resize_file(huge, 1'100'000'000);

  const auto nul = [&](const std::string& head, std::string_view tail) {
    // The NUL is added by count, because a "\0" literal converted to a string would be empty.
    return head + std::string(1, '\0') + std::string(tail);
  };
  const auto a_nul = nul((dir / "a").string(), "garbage");
  const auto gif_nul = nul((dir / "a.gif").string(), ".jpg");
  // Without an edge the key is left out and the file takes the pass-through route; with 100 it
  // takes the resizing one. Both routes are tried because their messages can differ, "cannot stat"
  // against "cannot open" for a NUL.
  const auto transform = [](const std::string& path, std::optional<int> edge) {
    Json args = {{"path", path}, {"quality", 80}, {"fallbackEdges", Json::array()}};
    if (edge) args["maxEdge"] = *edge;
    return args;
  };
  const auto put = [](const std::string& path) {
    return Json{{"key", "k"},
                {"uploadUrl", "http://127.0.0.1:9/"},
                {"headers", Json::object()},
                {"path", path}};
  };
  const std::string nul_reason = ": the path contains a NUL character";
  const std::string fifo_reason = ": not a regular file";
  const struct {
    const char* name;
    Json args;
    // A std::string and not a char pointer as in the earlier table, since some expected texts
    // contain a NUL and would be cut there.
    std::string expected;
  } cases[] = {
      {"upload_hash_file", {{"path", a_nul}}, "error cannot open " + a_nul + nul_reason},
      {"upload_put_file", put(a_nul), "error cannot open " + a_nul + nul_reason},
      {"upload_transform_file", transform(gif_nul, std::nullopt),
       "error cannot stat " + gif_nul + nul_reason},
      {"upload_transform_file", transform(gif_nul, 100),
       "error cannot open " + gif_nul + nul_reason},
      {"upload_scan_folder",
       {{"root", nul(dir.str(), "x")}},
       "error cannot read " + nul(dir.str(), "x") + nul_reason},
      {"upload_inspect_files",
       {{"paths", {nul((dir / "IMG_1.JPG").string(), "x.jpg"), fifo}}},
       R"(ok {"files":[],"skipped":[{"name":"IMG_1.JPG\u0000x.jpg","reason":"not a file"},)"
       R"({"name":"pipe.jpg","reason":"could not read this file"}],"ignored":0})"},
      {"upload_cleanup_transforms", {{"paths", {nul((cache / "c.jpg").string(), "x")}}}, "ok 0"},
      {"upload_hash_file", {{"path", fifo}}, "error cannot open " + fifo + fifo_reason},
      {"upload_put_file", put(fifo), "error cannot open " + fifo + fifo_reason},
      {"upload_transform_file", transform(fifo, std::nullopt),
       "error cannot open " + fifo + fifo_reason},
      {"upload_transform_file", transform(fifo, 100), "error cannot open " + fifo + fifo_reason},
      {"upload_transform_file", transform(zero, 100), "error cannot open " + zero + fifo_reason},
      {"upload_transform_file", transform(zero, std::nullopt),
       "error cannot open " + zero + fifo_reason},
      {"upload_transform_file", transform(huge, 100),
       "error cannot read " + huge + ": file larger than 805306368 bytes"},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(call(c.name, c.args), c.expected) << c.name << " " << c.args.dump();
    // Five seconds is well under the 30 that answer() allows, so a command that does finish but
    // only after a long wait or read fails here too.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
  }
  // Cut at its NUL, the clean-up row's path would have named this very file.
  EXPECT_TRUE(fs::exists(cache / "c.jpg"));
  // Should a reader still wait in open(), a writer lets it go, so the runtime can wind down.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
}

}  // namespace
}  // namespace lumeno::sync
