#include "shell/media_permission.hpp"

namespace lumeno::shell {

bool camera_allowed(const MediaRequest& request, bool dev_server) {
  if (!request.video || request.audio) return false;
  // The trailing slash matters: "lumeno://localhost.example/" is somebody else's page.
  const auto own = [&](std::string_view prefix) { return request.page_uri.starts_with(prefix); };
  return own("lumeno://localhost/") || (dev_server && own("http://localhost:1420/"));
}

}  // namespace lumeno::shell
