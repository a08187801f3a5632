// One running face worker (service/face-worker/worker.js under Node): started with pipes for its
// standard input and output, asked one picture at a time, and killed when its owner goes. Its
// standard error is the service's, so what it logs lands in the service's log.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/unique_fd.hpp"
#include "face_pixels.hpp"

namespace svc::faces {

inline constexpr std::size_t kDescriptorSize = 128;
using Descriptor = std::array<float, kDescriptorSize>;

struct Face {
  double score = 0;
  std::array<int, 4> box{};  // x, y, width, height in the picture handed over
  Descriptor descriptor{};
};

struct WorkerCommand {
  std::filesystem::path node;    // the Node binary
  std::filesystem::path script;  // worker.js, beside its installed node_modules
};

struct ProcessError {
  enum class Kind {
    Broken,   // the process died, hung or answered nonsense: it must be replaced
    Refused,  // it answered, with an error about this picture
  };
  Kind kind;
  std::string message;
};

class FaceProcess {
 public:
  // Starts the worker and waits until it has loaded its models.
  [[nodiscard]] static std::expected<std::unique_ptr<FaceProcess>, std::string> start(
      const WorkerCommand& command, std::chrono::milliseconds readyWithin);
  FaceProcess(const FaceProcess&) = delete;
  FaceProcess& operator=(const FaceProcess&) = delete;
  ~FaceProcess();

  [[nodiscard]] std::expected<std::vector<Face>, ProcessError> describe(
      const Pixels& pixels, std::chrono::milliseconds within);

  pid_t pid() const { return pid_; }

 private:
  FaceProcess(pid_t pid, lumeno::UniqueFd in, lumeno::UniqueFd out)
      : pid_(pid), in_(std::move(in)), out_(std::move(out)) {}
  using Deadline = std::chrono::steady_clock::time_point;
  [[nodiscard]] std::expected<void, std::string> writeAll(const void* data, std::size_t size,
                                                          Deadline deadline);
  [[nodiscard]] std::expected<std::string, std::string> readLine(Deadline deadline);

  pid_t pid_;
  lumeno::UniqueFd in_;   // the worker's standard input
  lumeno::UniqueFd out_;  // its standard output
  std::string buffered_;
  unsigned jobs_ = 0;
};

}  // namespace svc::faces
