// Which pages may use the camera: the program's own pages, for video only. Remote pages, frames of
// other origins and microphone requests are refused.
#pragma once

#include <string_view>

namespace lumeno::shell {

struct MediaRequest {
  std::string_view page_uri;  // the page that asks, as the web view reports it
  bool video = false;
  bool audio = false;
};

// dev_server: the build loads its pages from the web dev server on port 1420 instead.
[[nodiscard]] bool camera_allowed(const MediaRequest& request, bool dev_server);

}  // namespace lumeno::shell
