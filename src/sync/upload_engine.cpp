// The upload engine's thread: new transfers arrive through a locked queue and a curl wake-up;
// everything else (the multi handle, the running set) belongs to that thread alone.
#include "sync/upload_engine.hpp"

#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "sync/upload_transfer.hpp"

namespace lumeno::sync {
namespace {

// curl_global_init is not thread-safe on every build: done once, before any engine thread runs.
bool init_curl() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

struct Job {
  PutTransferPtr transfer;
  UploadEngine::Done done;
};

}  // namespace

struct UploadEngine::State {
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::vector<Job> incoming;
  bool stopping = false;
  std::map<CURL*, Job> running;  // engine thread only
  std::thread thread;

  void run() {
    for (;;) {
      std::vector<Job> arrived;
      {
        const std::lock_guard lock(mutex);
        if (stopping) return;
        arrived.swap(incoming);
      }
      for (auto& job : arrived) add(std::move(job));
      int active = 0;
      curl_multi_perform(multi, &active);
      collect_finished();
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  void add(Job job) {
    CURL* easy = job.transfer->easy.get();
    job.transfer->last_report = std::chrono::steady_clock::now();
    if (const CURLMcode code = curl_multi_add_handle(multi, easy); code != CURLM_OK) {
      job.done(std::unexpected(std::string("http client: ") + curl_multi_strerror(code)));
      return;
    }
    running.emplace(easy, std::move(job));
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto it = running.find(message->easy_handle);
      if (it == running.end()) continue;
      Job job = std::move(it->second);
      running.erase(it);
      // The result must be read before the handle leaves the multi: message points into it.
      const CURLcode code = message->data.result;
      curl_multi_remove_handle(multi, job.transfer->easy.get());
      auto result = job.transfer->finish(code);
      // The file closes before the caller hears of the end.
      job.transfer.reset();
      job.done(std::move(result));
    }
  }
};

UploadEngine::UploadEngine() : state_(std::make_unique<State>()) {
  if (init_curl()) state_->multi = curl_multi_init();
  if (state_->multi != nullptr) state_->thread = std::thread([s = state_.get()] { s->run(); });
}

UploadEngine::~UploadEngine() {
  if (state_->multi == nullptr) return;
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  curl_multi_wakeup(state_->multi);
  state_->thread.join();
  for (auto& [easy, job] : state_->running) curl_multi_remove_handle(state_->multi, easy);
  state_->running.clear();
  state_->incoming.clear();
  curl_multi_cleanup(state_->multi);
}

void UploadEngine::start(PutTransferPtr transfer, Done done) {
  if (state_->multi == nullptr) {
    done(std::unexpected(std::string("http client: curl_multi_init failed")));
    return;
  }
  {
    const std::lock_guard lock(state_->mutex);
    state_->incoming.push_back(Job{std::move(transfer), std::move(done)});
  }
  curl_multi_wakeup(state_->multi);
}

}  // namespace lumeno::sync
