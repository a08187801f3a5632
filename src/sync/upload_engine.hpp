// The thread that drives every upload: one libcurl multi handle, so any number of PUTs stream at
// once without holding a worker each, and each reads its file a piece at a time as curl asks.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "sync/upload.hpp"

namespace lumeno::sync {

class UploadEngine {
 public:
  // Runs on the engine's thread, exactly once per started transfer — unless the engine is
  // destroyed first, in which case it is destroyed uncalled, like abandoned blocking work.
  // The result is the SHA-256 of the bytes sent, or the failure.
  using Sent = std::expected<std::string, std::string>;
  using Done = std::move_only_function<void(Sent)>;

  UploadEngine();
  ~UploadEngine();
  UploadEngine(const UploadEngine&) = delete;
  UploadEngine& operator=(const UploadEngine&) = delete;

  // The transfer's progress callback also runs on the engine's thread.
  void start(PutTransferPtr transfer, Done done);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lumeno::sync
