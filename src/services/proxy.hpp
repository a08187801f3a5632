// The proxy the program's own HTTP goes through (the native HTTP engine and the storage uploads):
// the desktop's proxy settings (GIO's proxy resolver, which follows GNOME's settings, a PAC file
// and the environment), none at all, or one the user names in the app settings. The choice is
// kept in "network.json" in the per-user configuration folder.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace lumeno::services {

enum class ProxyMode { kSystem, kNone, kManual };

struct ProxySettings {
  ProxyMode mode = ProxyMode::kSystem;
  std::string url;  // kManual only
  bool operator==(const ProxySettings&) const = default;
};

// "http://host:port" and the like, as curl takes them (http, https, socks4, socks4a, socks5,
// socks5h; a port is required). A user name or password in it is refused: it would be kept in the
// clear in the settings file.
[[nodiscard]] std::expected<std::string, std::string> check_proxy_url(std::string_view url);

// A missing file reads as the default (the desktop's settings); a damaged one is an error.
[[nodiscard]] std::expected<ProxySettings, std::string> read_proxy_settings(
    const std::filesystem::path& file);
[[nodiscard]] std::expected<void, std::string> write_proxy_settings(
    const std::filesystem::path& file, const ProxySettings& settings);

class ProxyResolver {
 public:
  void use(ProxySettings settings);
  ProxySettings settings();
  // The proxy for `url` as CURLOPT_PROXY takes it; "" for a direct connection. The desktop's
  // answer is kept a minute per origin: its lookup may read a PAC file. Blocks: call it off the
  // UI thread.
  std::string proxy_for(const std::string& url);

 private:
  struct Answer {
    std::string proxy;
    std::chrono::steady_clock::time_point until;
  };
  std::mutex mutex_;
  ProxySettings settings_;
  std::map<std::string, Answer, std::less<>> answers_;
};

}  // namespace lumeno::services
