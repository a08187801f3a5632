// The face work of the service, off the request path: one thread that feeds the face worker
// process one picture at a time. Its queue lives in the database, so it survives a restart: the
// photos still to describe (`face_jobs`, filled at confirm and, at start, with every stored photo
// never described) and the scan sessions still pending. Scans go first, because someone is
// waiting for them; a scan describes the photos of its scope that are still waiting before it
// matches. A worker process that dies or hangs is replaced; one that cannot be started is retried
// with growing pauses, and pending scans fail with a plain statement once it has failed to start
// a few times in a row.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api.hpp"
#include "face_process.hpp"

namespace svc::faces {

// Why a scan failed when this service matches no faces, or cannot right now.
inline constexpr const char* kNoMatcher =
    "Face matching is not available on this server, so no photos could be matched.";
inline constexpr const char* kMatcherDown =
    "Face matching is not working on this server right now, so no photos could be matched. Please "
    "try again later.";

// Queues a confirmed photo for its descriptors; inside the caller's transaction.
void queuePhoto(Database& db, const std::string& fileId);

// For a service without a worker: scans a previous run left waiting end as failed, honestly.
void failWaitingScans(Database& db);

class FaceWorker {
 public:
  FaceWorker(Service& svc, WorkerCommand command);
  FaceWorker(const FaceWorker&) = delete;
  FaceWorker& operator=(const FaceWorker&) = delete;
  ~FaceWorker();

  // There is new work: a photo confirmed or a scan started.
  void wake();
  // Ends the process (a picture in hand stays queued) and joins the thread.
  void stop();

 private:
  struct Failure {
    bool workerDown = false;  // no worker could be had; the work stays queued
    std::string message;
  };
  void run();
  bool doOne();
  bool runScan(const std::string& scanId);  // false when the worker is down
  [[nodiscard]] std::expected<std::vector<Face>, Failure> describePicture(
      const std::string& fileId);
  [[nodiscard]] std::expected<void, Failure> describeStored(const std::string& fileId);
  void pause(std::chrono::milliseconds length);
  bool stopping();
  void endProcess();

  Service& svc_;
  WorkerCommand command_;
  std::unique_ptr<FaceProcess> process_;
  int failedStarts_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool woken_ = false;
  pid_t runningPid_ = 0;  // of process_, while it runs
  std::thread thread_;
};

}  // namespace svc::faces
