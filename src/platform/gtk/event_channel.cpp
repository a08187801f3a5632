// One queue drained by one idle callback keeps events in emission order across threads.
#include "platform/gtk/event_channel.hpp"

#include <glib.h>

namespace lumeno::gtk {

EventChannel::EventChannel(std::function<void(const std::string&)> deliver)
    : deliver_(std::move(deliver)) {}

// Cancels a pending drain, which would otherwise run with a pointer to a destroyed channel.
EventChannel::~EventChannel() {
  std::lock_guard lock(mutex_);
  if (source_) g_source_remove(source_);
}

void EventChannel::emit(std::string_view event, const bridge::Json& payload) {
  bridge::Json message = bridge::Json::object();
  message["event"] = event;
  message["payload"] = payload;
  std::string text = message.dump(-1, ' ', false, bridge::Json::error_handler_t::replace);
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(text));
  // Only the first message after a drain schedules one; later messages join the same batch.
  if (!source_) source_ = g_idle_add(reinterpret_cast<GSourceFunc>(&EventChannel::drain), this);
}

int EventChannel::drain(void* self) {
  auto* me = static_cast<EventChannel*>(self);
  std::deque<std::string> batch;
  {
    std::lock_guard lock(me->mutex_);
    batch.swap(me->queue_);
    // Cleared under the same lock as the swap, so a later emit schedules a new drain.
    me->source_ = 0;
  }
  // Runs without the lock, so `deliver_` may itself emit without deadlocking.
  for (const auto& message : batch) me->deliver_(message);
  return G_SOURCE_REMOVE;
}

}  // namespace lumeno::gtk
