// Tests of the streamed PUT against a real HTTP server on the loopback interface: what goes on the
// wire, the progress throttle, the failure texts, and headers that must never reach the wire.
#include "sync/upload.hpp"
#include "sync/upload_engine.hpp"

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sync/loopback_server.hpp"
#include "sync/test_support.hpp"

namespace lumeno::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LoopbackServer;
using ::testing::StartsWith;
using testing::TempDir;

constexpr std::size_t kMiB = 1'048'576;

struct Event {
  std::uint64_t sent;
  std::uint64_t total;
  std::chrono::steady_clock::time_point at;
};

struct Recorder {
  std::vector<Event> events;
  UploadProgressFn fn() {
    return [this](std::uint64_t sent, std::uint64_t total) {
      events.push_back({sent, total, std::chrono::steady_clock::now()});
    };
  }
};

LoopbackServer::Options answer(std::string status_line, std::string body = "") {
  LoopbackServer::Options options;
  options.status_line = std::move(status_line);
  options.body = std::move(body);
  return options;
}

std::string make_file(const TempDir& dir, const std::string& name, std::size_t size) {
  const auto path = (dir / name).string();
  testing::write_file(path, testing::pattern_bytes(size));
  return path;
}

// Prepares and runs one transfer on `engine`, waiting for its end.
std::expected<void, std::string> put_file(UploadEngine& engine, const std::string& url,
                                          const bridge::HeaderMap& headers, const std::string& path,
                                          UploadProgressFn progress) {
  auto transfer = prepare_put(url, headers, path, std::move(progress));
  if (!transfer) return std::unexpected(std::move(transfer.error()));
  std::promise<std::expected<void, std::string>> ended;
  auto result = ended.get_future();
  engine.start(std::move(*transfer),
               [&ended](std::expected<void, std::string> r) { ended.set_value(std::move(r)); });
  return result.get();
}

// Every transfer runs on a real engine thread, as in the program.
class PutFile : public ::testing::Test {
 protected:
  UploadEngine engine;
};

TEST_F(PutFile, StreamsTheFileWithContentLengthAndTheGivenHeaders) {
  TempDir dir;
  const auto path = make_file(dir, "p.jpg", 3 * kMiB + 5);
  LoopbackServer server({});
  Recorder progress;
  const bridge::HeaderMap headers = {
      {"x-amz-meta-file", "42"}, {"Content-Type", "image/jpeg"}, {"x-empty", ""}};

  const auto sent =
      put_file(engine, server.url("/bucket/p.jpg?sig=a%2Fb"), headers, path, progress.fn());
  ASSERT_TRUE(sent) << sent.error();

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].request_line, "PUT /bucket/p.jpg?sig=a%2Fb HTTP/1.1");
  EXPECT_THAT(requests[0].header_lines, Contains("Content-Length: 3145733"));
  EXPECT_THAT(requests[0].header_lines, Contains("x-amz-meta-file: 42"));
  EXPECT_THAT(requests[0].header_lines, Contains("Content-Type: image/jpeg"));
  EXPECT_THAT(requests[0].header_lines, Contains("x-empty:"));
  for (const auto& line : requests[0].header_lines) {
    EXPECT_THAT(line, ::testing::Not(StartsWith("Expect"))) << "no 100-continue round trip";
    EXPECT_THAT(line, ::testing::Not(StartsWith("Transfer-Encoding")));
  }
  EXPECT_TRUE(requests[0].body == testing::pattern_bytes(3 * kMiB + 5)) << "body differs";

  // The stream reports the chunk that completes the file, then the 2xx answer reports again.
  ASSERT_GE(progress.events.size(), 2U);
  const auto n = progress.events.size();
  EXPECT_EQ(progress.events[n - 2].sent, 3 * kMiB + 5);
  EXPECT_EQ(progress.events[n - 1].sent, 3 * kMiB + 5);
  for (const auto& e : progress.events) EXPECT_EQ(e.total, 3 * kMiB + 5);
  EXPECT_LE(n, 5U) << "at most one event per chunk of 1 MiB, plus the final one";
}

TEST_F(PutFile, ProgressComesAtMostEvery100msAndAlwaysAtTheEnd) {
  TempDir dir;
  const auto size = 12 * kMiB;
  const auto path = make_file(dir, "big.png", size);
  // About 1.2 s on the wire: 64 KiB every 6 ms.
  LoopbackServer::Options slow;
  slow.read_size = 64 * 1024;
  slow.read_delay = 6ms;
  LoopbackServer server(slow);
  Recorder progress;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(put_file(engine, server.url(), {}, path, progress.fn()));

  const auto& events = progress.events;
  ASSERT_GE(events.size(), 4U) << "a slow transfer reports along the way";
  EXPECT_GE(events[0].at - started, 99ms) << "the first report waits for the interval";
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_GE(events[i].sent, events[i - 1].sent);
    if (events[i].sent < size) {
      EXPECT_GE(events[i].at - events[i - 1].at, 99ms) << i;
    }
  }
  EXPECT_EQ(events.back().sent, size);
  EXPECT_EQ(events[events.size() - 2].sent, size);
}

TEST_F(PutFile, ZeroByteFileSendsAnEmptyBodyAndOneFinalEvent) {
  TempDir dir;
  const auto path = make_file(dir, "empty.jpg", 0);
  LoopbackServer server(answer("HTTP/1.1 201 Created"));
  Recorder progress;
  ASSERT_TRUE(put_file(engine, server.url(), {}, path, progress.fn()));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_THAT(requests[0].header_lines, Contains("Content-Length: 0"));
  EXPECT_EQ(requests[0].body, "");
  ASSERT_EQ(progress.events.size(), 1U);
  EXPECT_EQ(progress.events[0].sent, 0U);
  EXPECT_EQ(progress.events[0].total, 0U);
}

TEST_F(PutFile, ErrorStatusFailsWithTheServersTrimmedWords) {
  TempDir dir;
  const auto path = make_file(dir, "p.jpg", 1000);
  const struct {
    std::string status_line;
    std::string body;
    std::string expected;
  } cases[] = {
      {"HTTP/1.1 403 Forbidden", "  AccessDenied \r\n",
       "upload failed (403 Forbidden): AccessDenied"},
      {"HTTP/1.1 503 Slow Down", "", "upload failed (503 Service Unavailable): "},
      {"HTTP/1.1 599 Whatever", "\xC2\xA0x\xFF",
       "upload failed (599 <unknown status code>): x\xEF\xBF\xBD"},
      {"HTTP/1.1 307 Temporary Redirect", "moved", "upload failed (307 Temporary Redirect): moved"},
  };
  for (const auto& c : cases) {
    LoopbackServer server(answer(c.status_line, c.body));
    Recorder progress;
    const auto sent = put_file(engine, server.url(), {}, path, progress.fn());
    ASSERT_FALSE(sent) << c.status_line;
    EXPECT_EQ(sent.error(), c.expected);
    // Only the stream's own report; none for an answer that is not a success.
    ASSERT_EQ(progress.events.size(), 1U) << c.status_line;
    EXPECT_EQ(progress.events[0].sent, 1000U);
  }
}

TEST_F(PutFile, ForbiddenHeadersFailBeforeAnythingIsSent) {
  TempDir dir;
  const auto path = make_file(dir, "p.jpg", 10);
  const bridge::HeaderMap cases[] = {
      {{"x-meta", "a\r\nInjected: yes"}},
      {{"x-meta", "line\nbreak"}},
      {{"x-meta", std::string("nul\0byte", 8)}},
      {{"x-ok", "fine"}, {"Bad Name", "v"}},
      {{"", "v"}},
      {{"x:y", "v"}},
      {{"x\r\nInjected", "v"}},
  };
  for (const auto& headers : cases) {
    LoopbackServer server({});
    Recorder progress;
    const auto sent = put_file(engine, server.url(), headers, path, progress.fn());
    ASSERT_FALSE(sent);
    EXPECT_THAT(sent.error(), StartsWith("upload failed: invalid HTTP header"));
    EXPECT_THAT(sent.error(), ::testing::Not(HasSubstr("Injected: yes"))) << "value not echoed";
    EXPECT_THAT(progress.events, IsEmpty());
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(server.connections(), 0) << sent.error();
  }
  // Tabs and non-ASCII bytes are legal in a value.
  LoopbackServer server({});
  ASSERT_TRUE(put_file(engine, server.url(), {{"x-meta", "a\tb \xC3\xA9"}}, path, nullptr));
  EXPECT_THAT(server.requests().at(0).header_lines, Contains("x-meta: a\tb \xC3\xA9"));
}

TEST_F(PutFile, FileAndTransportFailures) {
  TempDir dir;
  const auto path = make_file(dir, "p.jpg", 10);
  const auto missing = (dir / "missing.jpg").string();
  EXPECT_EQ(put_file(engine, "http://127.0.0.1:9/", {}, missing, nullptr).error(),
            "cannot open " + missing + ": No such file or directory");
  EXPECT_EQ(put_file(engine, "http://127.0.0.1:9/", {}, dir.str(), nullptr).error(),
            "cannot open " + dir.str() + ": Is a directory");

  // A port nobody listens on.
  int port = 0;
  {
    LoopbackServer closed({});
    port = std::stoi(closed.url("").substr(17));
  }
  const auto refused =
      put_file(engine, "http://127.0.0.1:" + std::to_string(port) + "/x", {}, path, nullptr);
  EXPECT_THAT(refused.error(), StartsWith("upload failed: "));
  EXPECT_THAT(refused.error(), HasSubstr("onnect"));

  EXPECT_THAT(put_file(engine, "not a url", {}, path, nullptr).error(),
              StartsWith("upload failed: "));
  // Only web URLs: a file: URL would write the bytes somewhere on this disk.
  const auto target = dir / "written.jpg";
  EXPECT_THAT(put_file(engine, "file://" + target.string(), {}, path, nullptr).error(),
              StartsWith("upload failed: "));
  EXPECT_FALSE(fs::exists(target));
}

TEST(StatusLine, StandardPhraseOrUnknown) {
  EXPECT_EQ(status_line(403), "403 Forbidden");
  EXPECT_EQ(status_line(500), "500 Internal Server Error");
  EXPECT_EQ(status_line(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace lumeno::sync
