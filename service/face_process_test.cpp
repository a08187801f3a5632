// The face worker process as the service sees it, with small shell scripts standing in for the
// worker: what a start that fails, a worker that dies, hangs or refuses a picture turns into.
#include "face_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using svc::faces::FaceProcess;
using svc::faces::ProcessError;

// Checks how FaceProcess reports each outcome by running real child processes from generated shell
// scripts. worker() writes a script and returns the command for it, the tests pass that to
// FaceProcess::start(), and the second test goes on to describe() with a tiny picture. The scripts
// answer with fixed text, so the ids in them must match the ones FaceProcess counts out.
class FaceProcessTest : public ::testing::Test {
 protected:
  svc::faces::WorkerCommand worker(const std::string& body) {
    const auto script =
        std::filesystem::path(::testing::TempDir()) /
        ("face-worker-" + std::to_string(::getpid()) + "-" + std::to_string(++count_) + ".sh");
    std::ofstream(script) << body;
    return {"/bin/sh", script};
  }
  // 2 x 2 pixels of 3 bytes make the 12 bytes.
  static svc::faces::Pixels picture() { return {2, 2, std::vector<std::uint8_t>(12, 128)}; }
  int count_ = 0;
};

TEST_F(FaceProcessTest, AStartWithoutReadyFails) {
  struct Case {
    const char* body;
    const char* error;
  };
  for (const auto& [body, error] : {
           // In order: end of file before a line, an object without "ready", and silence past the
           // 300 ms. With exec, sleep takes over the shell's pid, so the kill reaches it and no
           // sleeping child is left behind.
           Case{"exit 1\n", "the face worker did not start: it ended"},
           Case{"echo '{\"loading\":true}'\n", "the face worker did not start: it answered"},
           Case{"exec sleep 5\n", "the face worker did not start: timed out"},
       }) {
    auto started = FaceProcess::start(worker(body), 300ms);
    ASSERT_FALSE(started.has_value()) << body;
    EXPECT_TRUE(started.error().starts_with(error)) << started.error();
  }
  auto missing = FaceProcess::start({"/nonexistent/node", "worker.js"}, 300ms);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("cannot start /nonexistent/node")) << missing.error();
}

TEST_F(FaceProcessTest, AnswersBecomeFacesRefusalsOrABrokenWorker) {
  // Only the header line is read; the 12 pixel bytes fit in the pipe, so describe() can finish
  // writing and wait for the answer.
  const std::string ready = "echo '{\"ready\":true}'\nread header\n";
  struct Case {
    std::string answer;
    bool ok;
    ProcessError::Kind kind;
  };
  const std::string descriptor = "[" + [] {
    std::string numbers = "0.5";
    for (int i = 1; i < 128; ++i) numbers += ",0.5";
    return numbers;
  }() + "]";
  // Each case starts a new process, whose first job id is "1". So "7" is an answer to something
  // else, and a descriptor of one number fails the size check.
  const Case cases[] = {
      {"echo '{\"id\":\"1\",\"faces\":[{\"score\":0.9,\"box\":[1,2,3,4],\"descriptor\":" +
           descriptor + "}]}'\nexec sleep 5\n",
       true,
       {}},
      {"echo '{\"id\":\"1\",\"error\":\"bad picture\"}'\nexec sleep 5\n", false,
       ProcessError::Kind::Refused},
      {"exit 0\n", false, ProcessError::Kind::Broken},
      {"exec sleep 5\n", false, ProcessError::Kind::Broken},
      {"echo '{\"id\":\"7\",\"faces\":[]}'\nexec sleep 5\n", false, ProcessError::Kind::Broken},
      {"echo '{\"id\":\"1\",\"faces\":[{\"score\":1,\"box\":[1,2,3,4],\"descriptor\":[1]}]}'\n"
       "exec sleep 5\n",
       false, ProcessError::Kind::Broken},
  };
  for (const auto& c : cases) {
    auto process = FaceProcess::start(worker(ready + c.answer), 2s);
    ASSERT_TRUE(process.has_value()) << process.error();
    auto faces = (*process)->describe(picture(), 500ms);
    ASSERT_EQ(faces.has_value(), c.ok) << c.answer;
    if (c.ok) {
      ASSERT_EQ(faces->size(), 1u);
      EXPECT_EQ((*faces)[0].box, (std::array<int, 4>{1, 2, 3, 4}));
      // Index 127 is the last of the 128 numbers, so the whole descriptor was copied.
      EXPECT_EQ((*faces)[0].descriptor[127], 0.5f);
    } else {
      EXPECT_EQ(faces.error().kind, c.kind) << c.answer << faces.error().message;
    }
  }
}

}  // namespace
