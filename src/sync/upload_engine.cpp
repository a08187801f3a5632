// The upload engine's thread: new transfers arrive through a locked queue and a curl wake-up;
// everything else (the multi handle's transfers, the running set) belongs to that thread alone.
// Nothing starts until the first transfer, so a program that never uploads never loads curl.
#include "sync/upload_engine.hpp"

#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "sync/upload_transfer.hpp"

namespace lumeno::sync {
namespace {

struct Job {
  PutTransferPtr transfer;
  UploadEngine::Done done;
};

}  // namespace

struct UploadEngine::State {
  std::mutex mutex;
  CURLM* multi = nullptr;  // set once, under the mutex, before the thread starts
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
      curl().multi_perform(multi, &active);
      collect_finished();
      curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  void add(Job job) {
    CURL* easy = job.transfer->easy.get();
    job.transfer->last_report = std::chrono::steady_clock::now();
    if (const CURLMcode code = curl().multi_add_handle(multi, easy); code != CURLM_OK) {
      job.done(std::unexpected(std::string("http client: ") + curl().multi_strerror(code)));
      return;
    }
    running.emplace(easy, std::move(job));
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl().multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto it = running.find(message->easy_handle);
      if (it == running.end()) continue;
      Job job = std::move(it->second);
      running.erase(it);
      // The result must be read before the handle leaves the multi: message points into it.
      const CURLcode code = message->data.result;
      curl().multi_remove_handle(multi, job.transfer->easy.get());
      auto result = job.transfer->finish(code);
      // The file closes before the caller hears of the end.
      job.transfer.reset();
      job.done(std::move(result));
    }
  }
};

UploadEngine::UploadEngine() : state_(std::make_unique<State>()) {}

UploadEngine::~UploadEngine() {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->multi == nullptr) return;
    state_->stopping = true;
  }
  curl().multi_wakeup(state_->multi);
  state_->thread.join();
  for (auto& [easy, job] : state_->running) curl().multi_remove_handle(state_->multi, easy);
  state_->running.clear();
  state_->incoming.clear();
  curl().multi_cleanup(state_->multi);
}

// A transfer exists only once prepare_put has loaded curl, so curl() is bound here.
void UploadEngine::start(PutTransferPtr transfer, Done done) {
  {
    std::unique_lock lock(state_->mutex);
    if (state_->multi == nullptr) {
      state_->multi = curl().multi_init();
      if (state_->multi == nullptr) {
        lock.unlock();
        done(std::unexpected(std::string("http client: curl_multi_init failed")));
        return;
      }
      state_->thread = std::thread([s = state_.get()] { s->run(); });
    }
    state_->incoming.push_back(Job{std::move(transfer), std::move(done)});
  }
  curl().multi_wakeup(state_->multi);
}

}  // namespace lumeno::sync
