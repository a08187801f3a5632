// The desktop's proxies come from GIO (g_proxy_resolver_lookup): its first answer that curl can
// use wins, "direct://" meaning none.
#include "services/proxy.hpp"

#include <gio/gio.h>

#include <array>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/glib_ptr.hpp"

namespace lumeno::services {
namespace {

constexpr std::array<std::string_view, 6> kSchemes = {"http://",    "https://",  "socks4://",
                                                      "socks4a://", "socks5://", "socks5h://"};
constexpr auto kAnswerLife = std::chrono::minutes(1);

bool curl_knows(std::string_view proxy) {
  for (auto scheme : kSchemes) {
    if (proxy.starts_with(scheme)) return true;
  }
  return false;
}

// scheme://host:port of a URL, the key the desktop's answers are kept under.
std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const auto path = url.find_first_of("/?#", scheme_end + 3);
  return std::string(url.substr(0, path));
}

std::string desktop_proxy_for(const std::string& url) {
  GErrorOut error;
  GStrvPtr proxies(
      g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, error.out()));
  if (!proxies) {
    std::cerr << "[network] the desktop's proxy settings gave no answer (" << error.message()
              << "); connecting directly" << std::endl;
    return "";
  }
  for (gchar** proxy = proxies.get(); *proxy != nullptr; ++proxy) {
    const std::string_view candidate(*proxy);
    if (candidate == "direct://") return "";
    if (curl_knows(candidate)) return std::string(candidate);
  }
  return "";
}

const char* mode_name(ProxyMode mode) {
  switch (mode) {
    case ProxyMode::kNone:
      return "none";
    case ProxyMode::kManual:
      return "manual";
    case ProxyMode::kSystem:
      break;
  }
  return "system";
}

}  // namespace

std::expected<std::string, std::string> check_proxy_url(std::string_view url) {
  const auto refuse = [&](std::string_view why) {
    return std::unexpected(
        fmt::format("not a proxy address like http://proxy.example.com:8080 ({})", why));
  };
  if (url.find_first_of(" \t\r\n") != std::string_view::npos) return refuse("it has a space");
  if (!curl_knows(url))
    return refuse("it must begin with http://, https://, socks4:// or socks5://");
  const auto rest = url.substr(url.find("://") + 3);
  const auto end = rest.find('/');
  const auto authority = rest.substr(0, end);
  if (end != std::string_view::npos && rest.substr(end) != "/") return refuse("it has a path");
  if (authority.find('@') != std::string_view::npos)
    return refuse("a proxy that asks for a user name and password is not supported");
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == authority.size())
    return refuse("it needs a host and a port");
  for (char c : authority.substr(colon + 1)) {
    if (c < '0' || c > '9') return refuse("the port is not a number");
  }
  return std::string(url.substr(0, url.size() - (end != std::string_view::npos ? 1 : 0)));
}

std::expected<ProxySettings, std::string> read_proxy_settings(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return ProxySettings{};
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  const auto damaged = [&] {
    return std::unexpected(
        fmt::format("{} is damaged; the desktop's proxy settings apply", file.string()));
  };
  if (!json.is_object() || !json.contains("proxy") || !json["proxy"].is_string()) return damaged();
  const auto mode = json["proxy"].get<std::string>();
  if (mode == "system") return ProxySettings{};
  if (mode == "none") return ProxySettings{ProxyMode::kNone, ""};
  if (mode != "manual" || !json.contains("url") || !json["url"].is_string()) return damaged();
  auto url = check_proxy_url(json["url"].get<std::string>());
  if (!url) return damaged();
  return ProxySettings{ProxyMode::kManual, *url};
}

std::expected<void, std::string> write_proxy_settings(const std::filesystem::path& file,
                                                      const ProxySettings& settings) {
  nlohmann::json json = {{"proxy", mode_name(settings.mode)}};
  if (settings.mode == ProxyMode::kManual) json["url"] = settings.url;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const auto temp = std::filesystem::path(file.string() + ".tmp");
  {
    std::ofstream out(temp, std::ios::trunc);
    out << json.dump(2) << '\n';
    out.close();
    if (!out) return std::unexpected(fmt::format("cannot write {}", temp.string()));
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) return std::unexpected(fmt::format("cannot write {}: {}", file.string(), ec.message()));
  return {};
}

void ProxyResolver::use(ProxySettings settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
  answers_.clear();
}

ProxySettings ProxyResolver::settings() {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::string ProxyResolver::proxy_for(const std::string& url) {
  const auto origin = origin_of(url);
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    if (settings_.mode == ProxyMode::kNone) return "";
    if (settings_.mode == ProxyMode::kManual) return settings_.url;
    if (auto kept = answers_.find(origin); kept != answers_.end() && kept->second.until > now)
      return kept->second.proxy;
  }
  auto proxy = desktop_proxy_for(origin + "/");
  std::lock_guard lock(mutex_);
  if (settings_.mode == ProxyMode::kSystem) answers_[origin] = {proxy, now + kAnswerLife};
  return proxy;
}

}  // namespace lumeno::services
