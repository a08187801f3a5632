// libcurl multi interface on one thread of its own. Every operation is posted to that thread as a
// closure and runs there, so transfers and their bookkeeping need no locks beyond the queue's.
#include "services/http_engine.hpp"
#include "services/proxy.hpp"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "common/c_ptr.hpp"

namespace lumeno::services {
namespace {

// Runs HTTP requests through one curl multi handle on a dedicated thread, handing back the
// response head first and then the body in pieces. Public calls post closures to a queue; the
// engine thread runs them, drives curl and answers the stored callbacks. A request is created
// under one id, sent, and then read under a second id that arrives with the head, until a read
// brings the end mark. The transfer maps belong to the engine thread until the destructor has
// joined it, while the mutex guards the queue and the stop flag.
constexpr std::size_t kPauseAbove = 4 << 20;  // unread body bytes before the transfer pauses
constexpr std::size_t kChunk = 1 << 20;       // most bytes handed out per read
constexpr const char* kCancelled = "Request cancelled";

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 'a' (0x61), so one range
  // test covers both.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_token_char(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// State of one request from create to drop. curl holds raw pointers to it, its body and its header
// list, so it must outlive its easy handle's stay in the multi handle. send_done and read_done are
// empty when nobody waits, and are moved out before being called so that they answer once.
struct Transfer {
  std::uint64_t rid = 0;
  std::uint64_t response_rid = 0;
  HttpRequestConfig config;
  CPtr<CURL, curl_easy_cleanup> easy;
  CPtr<curl_slist, curl_slist_free_all> header_list;
  bool started = false;
  bool head_done = false;
  bool finished = false;
  bool paused = false;
  bool body_arrived = false;
  bool end_delivered = false;
  std::string error;  // set when the transfer failed or was cancelled
  long status = 0;
  std::string status_text;
  HeaderList headers;
  std::string unread;
  HttpEngine::SendDone send_done;
  HttpEngine::ReadDone read_done;
};

// curl_slist_append answers the list's head, or NULL, leaving the list as it was, when it runs out
// of memory.
void append_header(Transfer& t, const std::string& line) {
  if (curl_slist* head = curl_slist_append(t.header_list.get(), line.c_str())) {
    (void)t.header_list.release();
    // The old head was released without freeing because the new head names the same list; a plain
    // reset would free the nodes just extended.
    t.header_list.reset(head);
  }
}

}  // namespace

std::expected<void, std::string> check_request(const HttpRequestConfig& config) {
  if (!is_token(config.method))
    return std::unexpected(fmt::format("invalid HTTP method `{}`", config.method));
  for (const auto& [name, value] : config.headers) {
    if (!is_token(name)) return std::unexpected(fmt::format("invalid header name `{}`", name));
    // The explicit length of 3 keeps NUL in the search set, where a plain literal would end before
    // it. A line break let through could start another header line in the request.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return std::unexpected(
          fmt::format("invalid value for header `{}`: it holds a line break or NUL", name));
    }
  }
  return {};
}

struct HttpEngine::State {
  ProxyResolver* proxy = nullptr;
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  bool stopping = false;
  CURLM* multi = nullptr;
  std::atomic<std::uint64_t> next_rid{1};
  // Only touched on the engine thread.
  std::map<std::uint64_t, std::shared_ptr<Transfer>> by_rid;
  std::map<std::uint64_t, std::shared_ptr<Transfer>> by_response;
  std::map<CURL*, std::shared_ptr<Transfer>> running;
  std::thread thread;

  // Queues work in call order and ends the engine thread's poll early, which could otherwise sleep
  // for up to a second. curl_multi_wakeup may be called from any thread, unlike the other calls on
  // the multi handle.
  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(work));
    }
    curl_multi_wakeup(multi);
  }

  void run() {
    for (;;) {
      std::deque<std::function<void()>> work;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        // The queue is swapped out so that jobs run without the mutex; a callback that posts more
        // work would otherwise deadlock.
        work.swap(queue);
      }
      for (auto& job : work) job();
      int active = 0;
      curl_multi_perform(multi, &active);
      for (auto& [easy, transfer] : running) {
        if (transfer->body_arrived) {
          // The head goes out before any body bytes, because it carries the id by which the body
          // is read.
          finish_head(transfer);
          serve_read(*transfer);
        }
      }
      collect_finished();
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Handles have to leave the multi handle before they are cleaned up. The transfers stay in
    // by_rid for the destructor to answer.
    for (auto& [easy, transfer] : running) curl_multi_remove_handle(multi, easy);
    running.clear();
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto it = running.find(message->easy_handle);
      if (it == running.end()) continue;
      // This copy keeps the transfer alive after the erase and through a possible drop below.
      auto transfer = it->second;
      running.erase(it);
      curl_multi_remove_handle(multi, transfer->easy.get());
      transfer->finished = true;
      if (message->data.result != CURLE_OK && transfer->error.empty()) {
        transfer->error = curl_easy_strerror(message->data.result);
      }
      finish_head(transfer);
      serve_read(*transfer);
      // Answers that carry no body are never read; nothing will ask for them again.
      if (transfer->head_done && transfer->unread.empty() && !transfer->read_done &&
          (transfer->config.method == "HEAD" || transfer->status == 204 ||
           transfer->status == 205 || transfer->status == 304 || transfer->status == 101 ||
           transfer->status == 103)) {
        drop(transfer);
      }
    }
  }

  // The head is final once body bytes arrive or the transfer ends.
  void finish_head(const std::shared_ptr<Transfer>& transfer) {
    Transfer& t = *transfer;
    if (t.head_done || !t.send_done) return;
    t.head_done = true;
    auto done = std::exchange(t.send_done, nullptr);
    // A finished transfer with an error fails the send even if a status line had already come in.
    if (!t.error.empty() && (t.finished || t.status == 0)) {
      done(std::unexpected(t.error));
      return;
    }
    HttpResponseHead head;
    head.status = t.status;
    head.status_text = t.status_text;
    char* effective = nullptr;
    curl_easy_getinfo(t.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
    head.url = effective ? effective : t.config.url;
    head.headers = t.headers;
    // Requests and responses draw from one counter, so an id never names both. The first request
    // gets 1 and, if nothing else was created meanwhile, its response gets 2.
    t.response_rid = next_rid++;
    head.rid = t.response_rid;
    by_response[t.response_rid] = transfer;
    done(std::move(head));
  }

  // Answers a waiting read if it can, otherwise leaves it waiting. Data ends in an extra '\0' byte
  // and the end of the body is a lone '\1': with 2.5 MiB unread, three reads bring 1, 1 and 0.5
  // MiB, and a fourth brings the mark once the transfer has finished. Buffered bytes go out before
  // a transfer error is reported.
  void serve_read(Transfer& t) {
    if (!t.read_done) return;
    if (!t.unread.empty()) {
      const std::size_t n = std::min(t.unread.size(), kChunk);
      std::string chunk = t.unread.substr(0, n);
      t.unread.erase(0, n);
      chunk.push_back('\0');
      std::exchange(t.read_done, nullptr)(std::move(chunk));
      if (t.paused && t.unread.size() < kPauseAbove) {
        // Cleared before the call, since curl may deliver held-back bytes from inside
        // curl_easy_pause and on_body may then set it again.
        t.paused = false;
        curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
      }
      return;
    }
    if (!t.finished) return;
    t.end_delivered = true;
    if (!t.error.empty()) {
      std::exchange(t.read_done, nullptr)(std::unexpected(t.error));
      return;
    }
    std::exchange(t.read_done, nullptr)(std::string(1, '\1'));
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // Each response of a redirect chain (or a 100 Continue) starts over.
      t->headers.clear();
      t->status_text.clear();
      curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &t->status);
      // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the text starts at 13 with "Not
      // Found". A line without a second space leaves the text empty.
      const auto first = line.find(' ');
      const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
      if (second != std::string_view::npos) t->status_text = std::string(line.substr(second + 1));
      return size * count;
    }
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      t->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    // Returning any other count would make curl abort the transfer.
    return size * count;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // The limit is tested before appending, so the buffer can pass it by one piece: with 4194303
    // bytes unread, a piece of 16384 is still taken and the next one pauses. One read of 1 MiB
    // then brings it back under the limit and resumes the transfer.
    if (t->unread.size() >= kPauseAbove) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;  // curl hands the same bytes again after the unpause
    }
    t->unread.append(data, size * count);
    t->body_arrived = true;
    return size * count;
  }

  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->error == kCancelled ? 1 : 0;
  }

  void start(const std::shared_ptr<Transfer>& t) {
    t->easy.reset(curl_easy_init());
    CURL* e = t->easy.get();
    curl_easy_setopt(e, CURLOPT_URL, t->config.url.c_str());
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->config.method.c_str());
    // Changing only the method name would leave curl waiting for a body that a HEAD response does
    // not have.
    if (t->config.method == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    if (t->config.body) {
      // curl keeps this pointer without copying the bytes, so config.body must not change or go
      // away while the transfer runs.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->config.body->data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(t->config.body->size()));
    } else if (t->config.method == "POST" || t->config.method == "PUT" ||
               t->config.method == "PATCH") {
      // As browsers do: an empty body is announced, so no server waits for one that never comes.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    }
    for (const auto& [name, value] : t->config.headers) {
      append_header(*t, name + ": " + value);
    }
    // Without this curl adds "Expect: 100-continue" to larger bodies.
    append_header(*t, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list.get());
    // Without a setting up to 20 redirects are followed. With 0 following is off, and the 3xx
    // response itself is handed to the caller.
    const long redirects = t->config.max_redirections.value_or(20);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, redirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, redirects);
    // Redirects must not leave the schemes the scope could ever allow.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // curl copies string options, so the temporary may end with this statement.
    if (proxy) curl_easy_setopt(e, CURLOPT_PROXY, proxy->proxy_for(t->config.url).c_str());
    if (t->config.connect_timeout_ms)
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, *t->config.connect_timeout_ms);
    // An empty string offers all encodings this curl was built with and has it decode them, so
    // unread holds decoded bytes.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &State::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &State::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &State::on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    // curl leaves the progress function uncalled unless this is switched to 0.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    // Keeps curl from using signals for timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    t->started = true;
    running[e] = t;
    curl_multi_add_handle(multi, e);
  }

  // Answers whoever still waits on the transfer. An error recorded earlier is kept and reported in
  // place of the new one.
  void fail_pending(Transfer& t, const std::string& error) {
    if (t.error.empty()) t.error = error;
    if (t.send_done) std::exchange(t.send_done, nullptr)(std::unexpected(t.error));
    if (t.read_done) std::exchange(t.read_done, nullptr)(std::unexpected(t.error));
  }

  // Forgets the transfer under both ids and takes it out of curl if it is still running. Callers
  // pass their own shared_ptr copy, because erasing the map entries could otherwise destroy the
  // transfer midway.
  void drop(const std::shared_ptr<Transfer>& t) {
    if (t->easy && running.erase(t->easy.get())) curl_multi_remove_handle(multi, t->easy.get());
    by_rid.erase(t->rid);
    if (t->response_rid) by_response.erase(t->response_rid);
  }
};

HttpEngine::HttpEngine(ProxyResolver* proxy) : state_(std::make_unique<State>()) {
  state_->proxy = proxy;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  state_->multi = curl_multi_init();
  // Started last, since run() uses the proxy and the multi handle at once. The resolver is held as
  // a raw pointer and must stay valid until the destructor has joined this thread.
  state_->thread = std::thread([s = state_.get()] { s->run(); });
}

HttpEngine::~HttpEngine() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  curl_multi_wakeup(state_->multi);
  // Only after the join may this thread touch the maps. Callbacks still stored in transfers are
  // then answered here, on the destroying thread, and the transfers are freed before the multi
  // handle.
  state_->thread.join();
  for (auto& [rid, transfer] : state_->by_rid) state_->fail_pending(*transfer, kCancelled);
  state_->by_rid.clear();
  state_->by_response.clear();
  curl_multi_cleanup(state_->multi);
}

std::expected<std::uint64_t, std::string> HttpEngine::create(HttpRequestConfig config) {
  if (auto ok = check_request(config); !ok) return std::unexpected(ok.error());
  auto transfer = std::make_shared<Transfer>();
  transfer->rid = state_->next_rid++;
  transfer->config = std::move(config);
  const auto rid = transfer->rid;
  // The id is returned before the request is registered. A send that follows still finds it,
  // because the queue keeps its order.
  state_->post([s = state_.get(), transfer] { s->by_rid[transfer->rid] = transfer; });
  return rid;
}

void HttpEngine::send(std::uint64_t rid, SendDone done) {
  state_->post([s = state_.get(), rid, done = std::move(done)]() mutable {
    auto it = s->by_rid.find(rid);
    if (it == s->by_rid.end()) {
      done(std::unexpected(fmt::format("no request with id {}", rid)));
      return;
    }
    auto transfer = it->second;
    if (!transfer->error.empty()) {
      done(std::unexpected(transfer->error));
      return;
    }
    if (transfer->started) {
      done(std::unexpected(fmt::format("request {} was already sent", rid)));
      return;
    }
    transfer->send_done = std::move(done);
    s->start(transfer);
  });
}

// One read may wait at a time. It is answered at once if bytes are buffered or the transfer has
// ended, and otherwise by the engine loop when more arrives.
void HttpEngine::read_body(std::uint64_t response_rid, ReadDone done) {
  state_->post([s = state_.get(), response_rid, done = std::move(done)]() mutable {
    auto it = s->by_response.find(response_rid);
    if (it == s->by_response.end()) {
      done(std::unexpected(fmt::format("no response with id {}", response_rid)));
      return;
    }
    auto transfer = it->second;
    if (transfer->read_done) {
      done(std::unexpected("a read of this response is already waiting"));
      return;
    }
    transfer->read_done = std::move(done);
    s->serve_read(*transfer);
    // The whole body has been handed out: nothing is left to keep.
    if (transfer->end_delivered) s->drop(transfer);
  });
}

// Works before sending, while waiting for the head and during the body, as by_rid keeps the
// transfer until it is dropped. An unknown or already dropped id is ignored.
void HttpEngine::cancel(std::uint64_t rid) {
  state_->post([s = state_.get(), rid] {
    auto it = s->by_rid.find(rid);
    if (it == s->by_rid.end()) return;
    auto transfer = it->second;
    s->fail_pending(*transfer, kCancelled);
    s->drop(transfer);
  });
}

// The same ending as cancel, reached by the response id, which exists only once the head has been
// delivered.
void HttpEngine::cancel_body(std::uint64_t response_rid) {
  state_->post([s = state_.get(), response_rid] {
    auto it = s->by_response.find(response_rid);
    if (it == s->by_response.end()) return;
    auto transfer = it->second;
    s->fail_pending(*transfer, kCancelled);
    s->drop(transfer);
  });
}

}  // namespace lumeno::services
