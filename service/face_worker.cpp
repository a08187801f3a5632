// The face work thread: its queue, scans, and the worker process's restarts.
#include "face_worker.hpp"

#include <fmt/core.h>

#include <signal.h>

#include <algorithm>

#include "face_lookup.hpp"
#include "face_match.hpp"
#include "face_pixels.hpp"
#include "file_removal.hpp"
#include "storage_paths.hpp"
#include "thumbnails.hpp"

namespace svc::faces {
namespace {

// Loading the three models takes about a second; a slow machine under load gets much longer.
constexpr std::chrono::seconds kReadyWithin{60};
// One 640-pixel picture takes a fraction of a second; far longer means the worker hangs.
constexpr std::chrono::seconds kPictureWithin{60};
// Failed starts in a row after which waiting scans are told face matching is down.
constexpr int kStartsBeforeGivingUp = 3;

constexpr const char* kNoFace =
    "No face detected in this photo. Try a clear, front-facing selfie with one face in frame.";
constexpr const char* kSelfieGone = "The selfie was deleted before the scan could use it.";

struct Waiting {
  std::string scanId;
};

void finishScan(Database& db, const std::string& scanId, const char* status,
                const std::optional<std::string>& error, std::int64_t matches) {
  db.exec(
      "UPDATE scan_sessions SET status = ?1, error = ?2, match_count = ?3, completed_at = ?4 "
      "WHERE id = ?5",
      std::string(status), error, matches, nowMs(), scanId);
}

// A selfie is looked at for its scan alone: whatever was stored of it as a photo goes, and it is
// marked described, so it is never described again nor matched.
void forgetSelfie(Database& db, const std::string& fileId) {
  db.exec("DELETE FROM face_descriptors WHERE file_id = ?1", fileId);
  db.exec("DELETE FROM face_jobs WHERE file_id = ?1", fileId);
  db.exec(
      "INSERT OR REPLACE INTO face_described (file_id, faces, error, described_at) SELECT id, 0, "
      "'selfie', ?2 FROM files WHERE id = ?1",
      fileId, nowMs());
}

// A selfie kept apart from the library was taken for its sessions alone: it goes once none waits
// for it. Holding svc.lock, with no transaction or statement open.
void dropFinishedSelfie(Service& svc, const std::string& fileId) {
  const bool keep = [&] {
    auto waiting = svc.db.query(
        "SELECT 1 FROM scan_sessions WHERE selfie_file_id = ?1 AND status IN ('pending', "
        "'processing')",
        fileId);
    if (waiting.step()) return true;
    auto apart = svc.db.query("SELECT 1 FROM files WHERE id = ?1 AND status = 'selfie'", fileId);
    return !apart.step();
  }();
  if (keep) return;
  Transaction tx(svc.db);
  const auto erased = eraseFileRows(svc.db, {fileId});
  tx.commit();
  removeErasedBytes(svc, erased);
}

}  // namespace

void queuePhoto(Database& db, const std::string& fileId) {
  db.exec("INSERT OR IGNORE INTO face_jobs (file_id, queued_at) VALUES (?1, ?2)", fileId, nowMs());
}

void failWaitingScans(Database& db) {
  db.exec(
      "UPDATE scan_sessions SET status = 'failed', error = ?1, completed_at = ?2 WHERE status "
      "NOT IN ('completed', 'failed')",
      std::string(kNoMatcher), nowMs());
}

FaceWorker::FaceWorker(Service& svc, WorkerCommand command)
    : svc_(svc), command_(std::move(command)) {
  {
    std::lock_guard guard(svc_.lock);
    // A scan the last run was in the middle of starts over; stored photos never described are
    // queued behind whatever waits already.
    svc_.db.exec("UPDATE scan_sessions SET status = 'pending' WHERE status = 'processing'");
    svc_.db.exec(
        "INSERT OR IGNORE INTO face_jobs (file_id, queued_at) SELECT f.id, ?1 FROM files f WHERE "
        "f.status = 'ready' AND f.image_format IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
        "face_described d WHERE d.file_id = f.id)",
        nowMs());
  }
  thread_ = std::thread([this] { run(); });
}

FaceWorker::~FaceWorker() {
  stop();
}

void FaceWorker::wake() {
  std::lock_guard guard(mutex_);
  woken_ = true;
  wake_.notify_all();
}

void FaceWorker::stop() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
    wake_.notify_all();
    // A picture in hand is not waited for: the process ends now, and the picture stays queued.
    if (runningPid_ > 0) ::kill(runningPid_, SIGKILL);
  }
  if (thread_.joinable()) thread_.join();
  endProcess();
}

void FaceWorker::endProcess() {
  {
    // Forgotten before the process is reaped, so stop() never signals a pid used again.
    std::lock_guard guard(mutex_);
    runningPid_ = 0;
  }
  process_.reset();
}

bool FaceWorker::stopping() {
  std::lock_guard guard(mutex_);
  return stopping_;
}

void FaceWorker::pause(std::chrono::milliseconds length) {
  std::unique_lock guard(mutex_);
  wake_.wait_for(guard, length, [this] { return stopping_ || woken_; });
  woken_ = false;
}

void FaceWorker::run() {
  while (!stopping()) {
    if (doOne()) continue;
    // Nothing waits: sleep until woken. A worker that cannot start is retried after a pause that
    // grows with each failure, up to half a minute.
    const auto idle =
        failedStarts_ == 0
            ? std::chrono::milliseconds(60'000)
            : std::chrono::milliseconds(std::min(30'000, 500 << std::min(failedStarts_, 6)));
    pause(idle);
  }
}

// One scan, or else one photo; false when there was nothing to do or the worker is down.
bool FaceWorker::doOne() {
  std::optional<std::string> scanId;
  std::optional<std::string> fileId;
  {
    std::lock_guard guard(svc_.lock);
    auto scan = svc_.db.query(
        "SELECT id FROM scan_sessions WHERE status IN ('pending', 'processing') ORDER BY "
        "created_at, rowid LIMIT 1");
    if (scan.step()) scanId = scan.text(0);
    if (!scanId) {
      auto job = svc_.db.query("SELECT file_id FROM face_jobs ORDER BY queued_at, rowid LIMIT 1");
      if (job.step()) fileId = job.text(0);
    }
  }
  if (scanId) return runScan(*scanId);
  if (fileId) return describeStored(*fileId).has_value();
  return false;
}

std::expected<std::vector<Face>, FaceWorker::Failure> FaceWorker::describePicture(
    const std::string& fileId) {
  std::filesystem::path blob;
  std::optional<std::string> format;
  std::string mimeType;
  {
    std::lock_guard guard(svc_.lock);
    auto row = svc_.db.query(
        "SELECT image_format, mime_type FROM files WHERE id = ?1 AND status IN ('ready', "
        "'selfie')",
        fileId);
    if (!row.step()) return std::unexpected(Failure{false, "gone"});
    format = row.optional_text(0);
    mimeType = row.text(1);
    blob = storage::blobPath(svc_.config.dataDir, fileId);
  }
  // A selfie kept apart from the library was never looked at for thumbnails.
  if (!format) format = thumbs::detectImageFormat(blob, mimeType);
  if (!format) return std::unexpected(Failure{false, "not an image the service can read"});
  auto pixels = facePixels(blob, *format);
  if (!pixels) return std::unexpected(Failure{false, pixels.error()});
  // A worker that dies on a picture gets one more try with a fresh process: a crash may have been
  // the process's, not the picture's.
  const Failure stopped{true, "the service is stopping"};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!process_) {
      if (stopping()) return std::unexpected(stopped);
      auto started = FaceProcess::start(command_, kReadyWithin);
      if (!started) {
        ++failedStarts_;
        fmt::print(stderr, "[faces] {}\n", started.error());
        return std::unexpected(Failure{true, started.error()});
      }
      process_ = std::move(*started);
      failedStarts_ = 0;
      fmt::print(stdout, "[faces] worker started (pid {})\n", process_->pid());
      std::lock_guard guard(mutex_);
      runningPid_ = process_->pid();
    }
    auto faces = process_->describe(*pixels, kPictureWithin);
    if (faces) return std::move(*faces);
    if (faces.error().kind == ProcessError::Kind::Refused)
      return std::unexpected(Failure{false, faces.error().message});
    endProcess();
    if (stopping()) return std::unexpected(stopped);
    fmt::print(stderr, "[faces] the worker failed: {}; starting another\n", faces.error().message);
  }
  return std::unexpected(Failure{false, "the face worker failed on this photo"});
}

std::expected<void, FaceWorker::Failure> FaceWorker::describeStored(const std::string& fileId) {
  {
    std::lock_guard guard(svc_.lock);
    auto selfie = svc_.db.query(
        "SELECT 1 FROM scan_sessions WHERE selfie_file_id = ?1 AND photo_kept = 0", fileId);
    if (selfie.step()) {
      selfie.reset();
      forgetSelfie(svc_.db, fileId);
      return {};
    }
  }
  auto faces = describePicture(fileId);
  if (!faces && faces.error().workerDown) return std::unexpected(faces.error());
  std::lock_guard guard(svc_.lock);
  Transaction tx(svc_.db);
  svc_.db.exec("DELETE FROM face_jobs WHERE file_id = ?1", fileId);
  auto still = svc_.db.query("SELECT 1 FROM files WHERE id = ?1", fileId);
  if (still.step()) {
    still.reset();
    svc_.db.exec("DELETE FROM face_descriptors WHERE file_id = ?1", fileId);
    const auto count = faces ? static_cast<std::int64_t>(faces->size()) : 0;
    std::optional<std::string> error;
    if (!faces) {
      error = faces.error().message;
      fmt::print(stderr, "[faces] photo {} not described: {}\n", fileId, *error);
    }
    svc_.db.exec(
        "INSERT OR REPLACE INTO face_described (file_id, faces, error, described_at) VALUES (?1, "
        "?2, ?3, ?4)",
        fileId, count, error, nowMs());
    if (faces) {
      for (std::size_t i = 0; i < faces->size(); ++i) {
        svc_.db.exec(
            "INSERT INTO face_descriptors (file_id, face_index, descriptor) VALUES (?1, ?2, ?3)",
            fileId, static_cast<std::int64_t>(i), encodeDescriptor((*faces)[i].descriptor));
      }
    }
  }
  tx.commit();
  return {};
}

bool FaceWorker::runScan(const std::string& scanId) {
  std::string kind;
  std::string userId;
  std::optional<std::string> albumId;
  std::string selfieId;
  {
    std::lock_guard guard(svc_.lock);
    auto row = svc_.db.query(
        "SELECT kind, user_id, album_id, selfie_file_id, photo_kept FROM scan_sessions WHERE id = "
        "?1",
        scanId);
    if (!row.step()) return true;
    kind = row.text(0);
    userId = row.text(1);
    albumId = row.optional_text(2);
    selfieId = row.text(3);
    const bool photoKept = row.integer(4) != 0;
    row.reset();
    svc_.db.exec("UPDATE scan_sessions SET status = 'processing' WHERE id = ?1", scanId);
    if (!photoKept) forgetSelfie(svc_.db, selfieId);
  }
  auto fail = [&](const std::string& message) {
    std::lock_guard guard(svc_.lock);
    finishScan(svc_.db, scanId, "failed", message, 0);
    dropFinishedSelfie(svc_, selfieId);
    return true;
  };
  // Down for now: the scan waits for the next start, unless starts keep failing.
  auto down = [&] {
    if (failedStarts_ >= kStartsBeforeGivingUp) {
      fail(kMatcherDown);
    } else {
      std::lock_guard guard(svc_.lock);
      svc_.db.exec("UPDATE scan_sessions SET status = 'pending' WHERE id = ?1", scanId);
    }
    return false;
  };

  auto faces = describePicture(selfieId);
  if (!faces) {
    if (faces.error().workerDown) return down();
    if (faces.error().message == "gone") return fail(kSelfieGone);
    return fail("This photo could not be read: " + faces.error().message);
  }
  const auto face = mainFace(*faces);
  if (!face) return fail(kNoFace);

  if (kind == "enroll") {
    std::lock_guard guard(svc_.lock);
    svc_.db.exec(
        "INSERT OR REPLACE INTO face_enrolments (user_id, descriptor, created_at) SELECT id, ?2, "
        "?3 FROM users WHERE id = ?1",
        userId, encodeDescriptor(*face), nowMs());
    finishScan(svc_.db, scanId, "completed", std::nullopt, 0);
    dropFinishedSelfie(svc_, selfieId);
    return true;
  }

  const auto scope = kind == "album" ? kAlbumScope : kLibraryScope;
  const auto scopeParam = kind == "album" ? albumId.value_or("") : userId;
  // The scope's photos still waiting are described first, so a scan right after an upload sees
  // them all.
  for (;;) {
    if (stopping()) return true;
    std::optional<std::string> next;
    {
      std::lock_guard guard(svc_.lock);
      auto row = svc_.db.query(
          std::string("SELECT f.id FROM files f WHERE ") + std::string(scope) +
              " AND f.status = 'ready' AND f.deleted_at IS NULL AND f.image_format IS NOT NULL "
              "AND NOT EXISTS (SELECT 1 FROM face_described d WHERE d.file_id = f.id) LIMIT 1",
          scopeParam);
      if (row.step()) next = row.text(0);
    }
    if (!next) break;
    if (auto described = describeStored(*next); !described) return down();
  }

  std::lock_guard guard(svc_.lock);
  const auto matches = photosWithFace(svc_.db, *face, scope, scopeParam);
  Transaction tx(svc_.db);
  for (const auto& match : matches) {
    svc_.db.exec(
        "INSERT OR IGNORE INTO scan_results (scan_id, file_id, distance_micro) VALUES (?1, ?2, "
        "?3)",
        scanId, match.fileId, static_cast<std::int64_t>(match.distance * 1e6));
  }
  finishScan(svc_.db, scanId, "completed", std::nullopt, static_cast<std::int64_t>(matches.size()));
  tx.commit();
  dropFinishedSelfie(svc_, selfieId);
  return true;
}

}  // namespace svc::faces
