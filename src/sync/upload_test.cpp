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

#include "common/sha256.hpp"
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

// Runs the upload path end to end. A typical case writes a patterned file, starts a loopback
// server with a chosen answer and sends the file through put_file, which turns the engine's
// asynchronous start into a blocking call. What reached the wire is then read from the server, and
// what the caller was told from a Recorder. The recorder is filled on the engine's thread and read
// on the test's thread without a lock; the future in put_file orders the two, since the done
// callback comes after the transfer's last progress report.
constexpr std::size_t kMiB = 1'048'576;

// The time is taken inside the callback, so the gaps between events show the throttle and not the
// moment the test looked.
struct Event {
  std::uint64_t sent;
  std::uint64_t total;
  std::chrono::steady_clock::time_point at;
};

struct Recorder {
  std::vector<Event> events;
  // The callback keeps this recorder's address, so the recorder must stay in place and outlive the
  // transfer.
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

// The content can be made again from the size alone: a test compares the received body with a
// second pattern_bytes(size) and keeps no copy.
std::string make_file(const TempDir& dir, const std::string& name, std::size_t size) {
  const auto path = (dir / name).string();
  testing::write_file(path, testing::pattern_bytes(size));
  return path;
}

// Prepares and runs one transfer on `engine`, waiting for its end.
[[nodiscard]] UploadEngine::Sent put_file(UploadEngine& engine, const std::string& url,
                                          const bridge::HeaderMap& headers, const std::string& path,
                                          UploadProgressFn progress, PutLimits limits = {}) {
  auto transfer = prepare_put(url, headers, path, std::move(progress), limits);
  if (!transfer) return std::unexpected(std::move(transfer.error()));
  std::promise<UploadEngine::Sent> ended;
  auto result = ended.get_future();
  engine.start(std::move(*transfer),
               [&ended](UploadEngine::Sent r) { ended.set_value(std::move(r)); });
  return result.get();
}

// Every transfer runs on a real engine thread, as in the program.
class PutFile : public ::testing::Test {
 protected:
  // A fresh engine for each test. Its thread starts with the first transfer that prepare_put lets
  // through, and its destructor joins the thread after the test body's locals are gone.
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
  // The digest is of what went out, for the service to compare with what it stored.
  Sha256 received;
  received.update(requests[0].body.data(), requests[0].body.size());
  EXPECT_EQ(*sent, received.hex_digest());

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
  // 12 MiB in reads of 64 KiB is 192 reads, and at 6 ms each they take about 1.15 s. That has room
  // for some ten intervals; the bound of 4 allows for socket buffers and a busy machine.
  ASSERT_GE(events.size(), 4U) << "a slow transfer reports along the way";
  // The engine sets last_report when it adds the transfer, which is later than `started`, so even
  // the first chunk has to wait out an interval.
  EXPECT_GE(events[0].at - started, 99ms) << "the first report waits for the interval";
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_GE(events[i].sent, events[i - 1].sent);
    // Reports at the full size are exempt: the completing chunk and the success answer are
    // reported however little time has passed.
    if (events[i].sent < size) {
      // The recorder reads the clock itself, so a gap here can differ a little from the one the
      // throttle measured; 99 ms allows for that.
      EXPECT_GE(events[i].at - events[i - 1].at, 99ms) << i;
    }
  }
  EXPECT_EQ(events.back().sent, size);
  EXPECT_EQ(events[events.size() - 2].sent, size);
}

// With no bytes to stream there is no completing chunk, so of the usual two last reports only the
// one for the answer is left, as 0 of 0.
TEST_F(PutFile, ZeroByteFileSendsAnEmptyBodyAndOneFinalEvent) {
  TempDir dir;
  const auto path = make_file(dir, "empty.jpg", 0);
  // A 201 in place of the usual 200 shows that other 2xx codes count as success too.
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
  // The phrase follows from the code and not from the server's line, so "503 Slow Down" is told as
  // Service Unavailable, and 599 has no phrase. The body of the 599 case is a no-break space, an x
  // and the byte 0xFF: trimming also takes the Unicode space, and the invalid byte becomes U+FFFD.
  // The 307 is reported as a failure and not followed.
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
    // The server is new for each case but the engine is the same, so a failed transfer must leave
    // it fit for the next.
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
  constexpr auto kInvalid = "upload failed: invalid HTTP header";
  // The NUL case passes its length, 3 + 1 + 4 = 8; built from the bare literal, the string would
  // end at "nul" and be a valid value.
  const struct {
    bridge::HeaderMap headers;
    std::string message;  // prefix
  } cases[] = {
      {{{"x-meta", "a\r\nInjected: yes"}}, kInvalid},
      {{{"x-meta", "line\nbreak"}}, kInvalid},
      {{{"x-meta", std::string("nul\0byte", 8)}}, kInvalid},
      {{{"x-ok", "fine"}, {"Bad Name", "v"}}, kInvalid},
      {{{"", "v"}}, kInvalid},
      {{{"x:y", "v"}}, kInvalid},
      {{{"x\r\nInjected", "v"}}, kInvalid},
      // Headers that frame the request are the transfer's own, in any letter case.
      {{{"Content-Length", "3"}},
       "upload failed: header Content-Length is set by the transfer itself"},
      {{{"transfer-encoding", "chunked"}},
       "upload failed: header transfer-encoding is set by the transfer itself"},
      {{{"HOST", "elsewhere.example"}}, "upload failed: header HOST is set by the transfer itself"},
      {{{"x-ok", "fine"}, {"Connection", "keep-alive"}},
       "upload failed: header Connection is set by the transfer itself"},
  };
  for (const auto& [headers, message] : cases) {
    LoopbackServer server({});
    Recorder progress;
    const auto sent = put_file(engine, server.url(), headers, path, progress.fn());
    ASSERT_FALSE(sent);
    EXPECT_THAT(sent.error(), StartsWith(message));
    EXPECT_THAT(sent.error(), ::testing::Not(HasSubstr("Injected: yes"))) << "value not echoed";
    EXPECT_THAT(progress.events, IsEmpty());
    // A stray connection would show up on the server a little later, so a count read at once could
    // be 0 by luck.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(server.connections(), 0) << sent.error();
  }
  // Tabs and non-ASCII bytes are legal in a value.
  LoopbackServer server({});
  // An empty progress function is allowed and means that nobody is told.
  ASSERT_TRUE(put_file(engine, server.url(), {{"x-meta", "a\tb \xC3\xA9"}}, path, nullptr));
  EXPECT_THAT(server.requests().at(0).header_lines, Contains("x-meta: a\tb \xC3\xA9"));
}

TEST_F(PutFile, FileAndTransportFailures) {
  TempDir dir;
  const auto path = make_file(dir, "p.jpg", 10);
  const auto missing = (dir / "missing.jpg").string();
  // The file is opened before the network is tried; otherwise this would be a connection error and
  // not the file's own.
  EXPECT_EQ(put_file(engine, "http://127.0.0.1:9/", {}, missing, nullptr).error(),
            "cannot open " + missing + ": No such file or directory");
  // On Linux open(2) for reading succeeds on a directory, so this text takes a check beyond the
  // open itself.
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
  // Without its first letter the word matches both "Connect" and "connect", as libcurl's wording
  // varies.
  EXPECT_THAT(refused.error(), HasSubstr("onnect"));

  // Only absolute http(s) URLs: curl would guess plain http for a scheme-less one.
  LoopbackServer listening({});
  const std::string no_scheme = listening.url("/ok").substr(7);  // "127.0.0.1:{port}/ok"
  for (const auto& url : {std::string("not a url"), no_scheme, "ftp://" + no_scheme}) {
    EXPECT_EQ(put_file(engine, url, {}, path, nullptr).error(),
              "upload failed: the upload URL is not an absolute http or https URL")
        << url;
  }
  // URL schemes ignore letter case, so this one must pass the check that refused the three above.
  EXPECT_TRUE(put_file(engine, "HTTP://" + no_scheme, {}, path, nullptr));
  // Exactly one connection, the one just made, so the refused URLs never reached this server.
  EXPECT_EQ(listening.connections(), 1);
  // Only web URLs: a file: URL would write the bytes somewhere on this disk.
  const auto target = dir / "written.jpg";
  EXPECT_THAT(put_file(engine, "file://" + target.string(), {}, path, nullptr).error(),
              StartsWith("upload failed: "));
  EXPECT_FALSE(fs::exists(target));
}

// A server that takes the connection and then neither reads nor answers: the transfer fails once
// no byte has moved for the stall time, long before the total limit.
TEST_F(PutFile, AStalledServerFailsTheTransfer) {
  TempDir dir;
  // Empty, so that no burst of body bytes keeps curl's averaged speed up for a while.
  const auto path = make_file(dir, "p.jpg", 0);
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);  // the kernel completes the handshake; nobody accepts
  // The port was left at 0 in the zeroed address, so the kernel chose one at bind; this reads it
  // back.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const auto url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/stall";

  const auto started = std::chrono::steady_clock::now();
  // With the total at an hour, only the stall limit can end this transfer within the bounds
  // checked below.
  const auto sent = put_file(engine, url, {}, path, nullptr, {.total = 3600s, .stall = 1s});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(sent);
  EXPECT_THAT(sent.error(), StartsWith("upload failed: stalled: no data moved for 1 seconds ("));
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 10s);

  // The total limit, reached first, keeps its own words.
  const auto timed_out = put_file(engine, url, {}, path, nullptr, {.total = 1s, .stall = 60s});
  ::close(listener);
  ASSERT_FALSE(timed_out);
  EXPECT_THAT(timed_out.error(), StartsWith("upload failed: "));
  // libcurl ends a transfer that is too slow and one that runs out of total time with the same
  // code, CURLE_OPERATION_TIMEDOUT, so the transfer has to tell the two apart for its text.
  EXPECT_THAT(timed_out.error(), ::testing::Not(HasSubstr("stalled")));
}

TEST(StatusLine, StandardPhraseOrUnknown) {
  EXPECT_EQ(status_line(403), "403 Forbidden");
  EXPECT_EQ(status_line(500), "500 Internal Server Error");
  // A 2xx code without a standard phrase still gets its number and the placeholder, not an empty
  // phrase.
  EXPECT_EQ(status_line(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace lumeno::sync
