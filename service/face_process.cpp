// Starting, asking and ending the face worker process.
#include "face_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <nlohmann/json.hpp>

// Runs a child program behind two pipes and speaks a line protocol with it: one ready line first,
// then for each picture a JSON header and raw pixel bytes out, and one JSON line back. start()
// hands over an object only once the ready line has come, describe() sends through writeAll() and
// reads through readLine(), and the destructor kills and reaps the child. Waits on the pipes are
// bounded by a deadline. After a Broken error the two sides may be out of step, so the object must
// be replaced, not asked again.
extern char** environ;

namespace svc::faces {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it has to run right after the failed call, before another call overwrites it.
std::string lastError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Clamped at 0 because poll() takes a negative timeout as "wait forever". Fractions are cut off:
// with 0.9 ms left it returns 0, and poll() checks once without waiting.
int msLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// The ends of one pipe, closed on exec in this process's own children.
[[nodiscard]] std::expected<std::pair<lumeno::UniqueFd, lumeno::UniqueFd>, std::string> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(lastError("pipe"));
  return std::pair{lumeno::UniqueFd(fds[0]), lumeno::UniqueFd(fds[1])};
}

}  // namespace

std::expected<std::unique_ptr<FaceProcess>, std::string> FaceProcess::start(
    const WorkerCommand& command, std::chrono::milliseconds readyWithin) {
  // A worker that dies while a picture is being written to it must show as a failed write, not
  // end this whole process: pipes have no MSG_NOSIGNAL.
  static const bool kPipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)kPipeSignalIgnored;
  auto input = makePipe();
  auto output = makePipe();
  if (!input) return std::unexpected(input.error());
  if (!output) return std::unexpected(output.error());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input->first.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, output->second.get(), 1);
  // The service blocks its stop signals for its own threads; the worker starts with none blocked
  // and the default actions, so it can be stopped like any process.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const auto node = command.node.string();
  const auto script = command.script.string();
  std::vector<char*> argv{const_cast<char*>(node.c_str()), const_cast<char*>(script.c_str()),
                          nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno, hence strerror(spawned) below.
  // The path is used as given, without a PATH search.
  const int spawned = posix_spawn(&pid, node.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    return std::unexpected("cannot start " + node + ": " + std::strerror(spawned));
  }
  // From here the object owns the pid and both pipe ends, so each early return below also kills
  // and reaps the child.
  std::unique_ptr<FaceProcess> process(
      new FaceProcess(pid, std::move(input->second), std::move(output->first)));
  // The child has its own copies; ours of its ends go now, so its exit reads as end of file.
  input->first.reset();
  output->second.reset();
  // A write to a full blocking pipe could hang past the deadline; now it gives EAGAIN and
  // writeAll() waits in poll() instead.
  if (::fcntl(process->in_.get(), F_SETFL, O_NONBLOCK) != 0) {
    return std::unexpected(lastError("fcntl"));
  }

  auto line = process->readLine(Clock::now() + readyWithin);
  if (!line) return std::unexpected("the face worker did not start: " + line.error());
  const auto ready = nlohmann::json::parse(*line, nullptr, false);
  if (!ready.is_object() || !ready.value("ready", false)) {
    return std::unexpected("the face worker did not start: it answered " + line->substr(0, 200));
  }
  return process;
}

FaceProcess::~FaceProcess() {
  in_.reset();
  out_.reset();
  // SIGKILL cannot be caught, so even a hung worker ends. Without waitpid() it would stay a
  // zombie, and a signal may interrupt that wait, hence the loop.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::expected<void, std::string> FaceProcess::writeAll(const void* data, std::size_t size,
                                                       Deadline deadline) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The pipe takes only what fits, so a picture goes out in pieces: 640 x 480 pixels are 921600
  // bytes. The deadline is looked at only when the pipe is full.
  while (size > 0) {
    const auto written = ::write(in_.get(), bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // EAGAIN goes on to poll(); a worker that has died shows up here as EPIPE.
    if (written < 0 && errno != EAGAIN) return std::unexpected(lastError("write"));
    pollfd wait{in_.get(), POLLOUT, 0};
    const int ready = ::poll(&wait, 1, msLeft(deadline));
    if (ready == 0) return std::unexpected("timed out");
    if (ready < 0 && errno != EINTR) return std::unexpected(lastError("poll"));
  }
  return {};
}

std::expected<std::string, std::string> FaceProcess::readLine(Deadline deadline) {
  // A descriptor line is a few kilobytes; anything far longer is not a worker's answer.
  constexpr std::size_t kLongestLine = 1 << 20;
  for (;;) {
    // One read may bring more than a line, so the rest stays in buffered_ and is served first by
    // the next call.
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      auto line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    if (buffered_.size() > kLongestLine) return std::unexpected("answer too long");
    pollfd wait{out_.get(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, msLeft(deadline));
    if (ready == 0) return std::unexpected("timed out");
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(lastError("poll"));
    }
    char chunk[16384];
    const auto got = ::read(out_.get(), chunk, sizeof chunk);
    // End of file can be seen only because start() closed this process's copy of the write end.
    if (got == 0) return std::unexpected("it ended");
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(lastError("read"));
    }
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::expected<std::vector<Face>, ProcessError> FaceProcess::describe(
    const Pixels& pixels, std::chrono::milliseconds within) {
  auto broken = [](std::string message) {
    return std::unexpected(ProcessError{ProcessError::Kind::Broken, std::move(message)});
  };
  // One deadline covers header, pixels and answer together, so a slow write leaves less time for
  // the reply.
  const auto deadline = Clock::now() + within;
  const auto id = std::to_string(++jobs_);
  const auto header =
      nlohmann::json{{"id", id}, {"width", pixels.width}, {"height", pixels.height}}.dump() + "\n";
  if (auto sent = writeAll(header.data(), header.size(), deadline); !sent)
    return broken(sent.error());
  // No separator follows the pixels: the worker has to count width * height * 3 bytes to know
  // where the next header begins.
  if (auto sent = writeAll(pixels.rgb.data(), pixels.rgb.size(), deadline); !sent)
    return broken(sent.error());
  auto line = readLine(deadline);
  if (!line) return broken(line.error());
  const auto answer = nlohmann::json::parse(*line, nullptr, false);
  if (!answer.is_object() || answer.value("id", std::string()) != id) {
    return broken("unexpected answer");
  }
  // The worker answered in step, so it stays usable; only this picture is refused.
  if (answer.contains("error")) {
    return std::unexpected(
        ProcessError{ProcessError::Kind::Refused, answer.value("error", std::string("error"))});
  }
  std::vector<Face> faces;
  try {
    for (const auto& item : answer.at("faces")) {
      Face face;
      face.score = item.at("score").get<double>();
      const auto& box = item.at("box");
      for (std::size_t i = 0; i < face.box.size(); ++i) face.box[i] = box.at(i).get<int>();
      const auto& numbers = item.at("descriptor");
      // at(i) below would catch a list that is too short, but a longer one would be cut to 128
      // numbers unnoticed.
      if (numbers.size() != kDescriptorSize) return broken("descriptor of the wrong size");
      for (std::size_t i = 0; i < kDescriptorSize; ++i)
        face.descriptor[i] = numbers.at(i).get<float>();
      faces.push_back(face);
    }
  } catch (const nlohmann::json::exception& e) {
    return broken(std::string("malformed answer: ") + e.what());
  }
  return faces;
}

}  // namespace svc::faces
