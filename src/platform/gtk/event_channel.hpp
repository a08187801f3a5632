// The application-wide event channel on GTK: events emitted on any thread are queued and delivered
// on the UI thread to every webview, in the order they were emitted.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/events.hpp"

namespace lumeno::gtk {

class EventChannel final : public bridge::EventSink {
 public:
  // deliver hands one message to every webview; it runs on the UI thread only.
  explicit EventChannel(std::function<void(const std::string& message_json)> deliver);
  ~EventChannel() override;

  void emit(std::string_view event, const bridge::Json& payload) override;

 private:
  static int drain(void* self);

  std::function<void(const std::string&)> deliver_;
  std::mutex mutex_;
  std::deque<std::string> queue_;
  unsigned source_ = 0;  // the scheduled drain, if any
};

}  // namespace lumeno::gtk
