// The application-wide event channel: native code emits a named event with a JSON payload to every
// webview. Emitting may happen on any thread; a failed emission is dropped, never reported.
#pragma once

#include <string_view>

#include "bridge/command.hpp"

namespace lumeno::bridge {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace lumeno::bridge
