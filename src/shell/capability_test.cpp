// Tests of the capability "desktop": the grant list, window labels, local pages, URL scopes and the
// refusal text the web UI sees.
#include "shell/capability.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace lumeno::shell {
namespace {

constexpr std::string_view kApi = "https://api.lumeno.example/v1";
constexpr std::string_view kDevApi = "http://127.0.0.1:3000/v1";

TEST(CapabilityGrant, ListsExactly125DistinctWellFormedCommands) {
  const auto granted = granted_plugin_commands();
  EXPECT_EQ(granted.size(), 125u);
  std::set<std::string_view> distinct(granted.begin(), granted.end());
  EXPECT_EQ(distinct.size(), granted.size());
  for (std::string_view name : granted) {
    EXPECT_THAT(std::string{name}, testing::MatchesRegex("plugin:[a-z]+\\|[a-z_]+")) << name;
  }
  EXPECT_TRUE(distinct.contains("plugin:app|shell_version"));
}

// The web UI may inspect windows but never move, resize, show, hide, un-minimise or focus them.
TEST(CapabilityGrant, LeavesWindowChangesOut) {
  const auto granted = granted_plugin_commands();
  for (std::string_view name :
       {"plugin:window|set_size", "plugin:window|set_position", "plugin:window|show",
        "plugin:window|hide", "plugin:window|unminimize", "plugin:window|set_focus",
        "plugin:window|close", "plugin:webview|set_webview_size",
        "plugin:webview|set_webview_position", "plugin:webview|set_webview_focus",
        "plugin:shell|execute", "plugin:fs|read_file"}) {
    EXPECT_EQ(std::ranges::find(granted, name), granted.end()) << name;
  }
}

TEST(CapabilityGlob, MatchesStarAsAnyRun) {
  struct Case {
    std::string_view pattern, text;
    bool match;
  };
  for (const Case& c : {
           Case{"main", "main", true},
           Case{"main", "main2", false},
           Case{"main", "mai", false},
           Case{"secondary-*", "secondary-home", true},
           Case{"secondary-*", "secondary-", true},
           Case{"secondary-*", "secondary", false},
           Case{"*", "", true},
           Case{"a*b*c", "a-b-b-c", true},
           Case{"a*b*c", "a-b-b-", false},
           Case{"*ab", "aab", true},  // needs backtracking past the first 'a'
           Case{"a*a", "a", false},
       }) {
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
  }
}

TEST(CapabilityLocalPage, RequiresOwnOriginUpToItsBoundary) {
  struct Case {
    std::string_view url;
    bool release, dev;
  };
  for (const Case& c : {
           Case{"lumeno://localhost/", true, true},
           Case{"lumeno://localhost", true, true},
           Case{"lumeno://localhost/photos?x=1", true, true},
           Case{"LUMENO://LOCALHOST/", true, true},
           Case{"lumeno://localhost.evil.com/", false, false},
           Case{"lumeno://localhostx/", false, false},
           Case{"lumeno://localhost@evil/", false, false},
           Case{"lumeno://localhost:8080/", false, false},
           Case{"lumeno://other/", false, false},
           Case{"https://lumeno.example/", false, false},
           Case{"about:blank", false, false},
           Case{"", false, false},
           Case{"http://localhost:1420/", false, true},
           Case{"http://localhost:1420", false, true},
           Case{"http://localhost:14200/", false, false},
           Case{"http://localhost:1420.evil/", false, false},
           Case{"http://localhost:1420@evil/", false, false},
           Case{"https://localhost:1420/", false, false},
       }) {
    EXPECT_EQ(is_local_page(c.url, false), c.release) << c.url;
    EXPECT_EQ(is_local_page(c.url, true), c.dev) << c.url << " (dev build)";
  }
}

TEST(CapabilityHttpScope, AllowsApiOriginOverHttpsAndLocalPort3000) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  for (const Case& c : {
           Case{"https://api.lumeno.example/v1/albums", true},
           Case{"https://api.lumeno.example", true},
           Case{"https://api.lumeno.example/", true},
           Case{"https://api.lumeno.example:443/other?q=1#f", true},
           Case{"HTTPS://API.Lumeno.Example/v1", true},
           Case{"https://api.lumeno.example:8443/v1", false},
           Case{"http://api.lumeno.example/v1", false},
           Case{"https://evil.example/v1", false},
           Case{"https://api.lumeno.example.evil.com/", false},
           Case{"https://api.lumeno.example@evil.com/", false},
           Case{"https://user@api.lumeno.example/", false},
           Case{"https://api.lumeno.example\\@evil.com/", false},
           Case{"https://api%2elumeno.example/", false},
           Case{"https:api.lumeno.example/", false},
           Case{"https://api.lumeno.example:/", false},
           Case{"https://api.lumeno.example:99999/", false},
           Case{"http://127.0.0.1:3000/v1/upload", true},
           Case{"http://localhost:3000", true},
           Case{"HTTP://LOCALHOST:3000/x", true},
           Case{"http://127.0.0.1:03000/", true},
           Case{"http://127.0.0.1/", false},
           Case{"http://127.0.0.1:30000/", false},
           Case{"http://127.0.0.1:3000.evil/", false},
           Case{"http://127.0.0.1:3000@evil.com/", false},
           Case{"http://evil.com:3000/", false},
           Case{"https://127.0.0.1:3000/", false},
           Case{"ftp://127.0.0.1:3000/", false},
           Case{"", false},
       }) {
    EXPECT_EQ(http_scope_allows(c.url, kApi), c.allowed) << c.url;
  }
}

TEST(CapabilityHttpScope, ComparesApiPortAndHandlesDevBaseUrl) {
  EXPECT_TRUE(http_scope_allows("https://api.example:8443/x", "https://api.example:8443/v1"));
  EXPECT_FALSE(http_scope_allows("https://api.example/x", "https://api.example:8443/v1"));
  // The development default is itself plain http: covered by the local rule only.
  EXPECT_TRUE(http_scope_allows("http://127.0.0.1:3000/v1/me", kDevApi));
  EXPECT_FALSE(http_scope_allows("https://api.lumeno.example/v1", kDevApi));
  EXPECT_FALSE(http_scope_allows("https://api.lumeno.example/v1", "not a url"));
  // A loopback service on another port is reached over http on that port only.
  constexpr std::string_view kLoopbackApi = "http://127.0.0.1:41234/v1";
  EXPECT_TRUE(http_scope_allows("http://127.0.0.1:41234/v1/me", kLoopbackApi));
  EXPECT_TRUE(http_scope_allows("http://localhost:41234/x", kLoopbackApi));
  EXPECT_FALSE(http_scope_allows("http://127.0.0.1:41235/v1/me", kLoopbackApi));
  EXPECT_FALSE(http_scope_allows("http://evil.example:41234/", kLoopbackApi));
  // Plain http never reaches beyond loopback, whatever the API says.
  EXPECT_FALSE(http_scope_allows("http://api.example/v1", "http://api.example/v1"));
  EXPECT_FALSE(http_scope_allows("http://127.0.0.1/v1", "http://127.0.0.1/v1"));
}

TEST(CapabilityOpenerScope, AllowsOnlyMailtoTelHttpHttps) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  for (const Case& c : {
           Case{"mailto:help@lumeno.example", true},
           Case{"tel:+441234567", true},
           Case{"http://example.com", true},
           Case{"HTTPS://example.com/x", true},
           Case{"javascript:alert(1)", false},
           Case{"file:///etc/passwd", false},
           Case{"lumeno://localhost/", false},
           Case{"httpsx://example.com", false},
           Case{" https://example.com", false},
           Case{"//example.com", false},
           Case{"", false},
       }) {
    EXPECT_EQ(opener_scope_allows(c.url), c.allowed) << c.url;
  }
}

TEST(CapabilityCheck, DecidesByLabelPageCommandAndScope) {
  struct Case {
    std::string_view label;
    bool local;
    std::string_view command;
    std::optional<std::string_view> url;
    bool allowed;
  };
  for (const Case& c : {
           Case{"main", true, "plugin:window|is_visible", {}, true},
           Case{"secondary-home", true, "plugin:window|is_visible", {}, true},
           Case{"secondary-", true, "plugin:window|is_visible", {}, true},
           Case{"secondary", true, "plugin:window|is_visible", {}, false},
           Case{"main2", true, "plugin:window|is_visible", {}, false},
           Case{"other", true, "plugin:window|is_visible", {}, false},
           Case{"main", false, "plugin:window|is_visible", {}, false},
           Case{"main", true, "plugin:window|set_size", {}, false},
           Case{"main", true, "plugin:unknown|anything", {}, false},
           Case{"main", true, "greet", {}, false},
           Case{"secondary-home", true, "plugin:http|fetch", "https://api.lumeno.example/v1/me",
                true},
           Case{"other", true, "plugin:http|fetch", "https://api.lumeno.example/v1/me", false},
           Case{"main", true, "plugin:http|fetch", "https://evil.example/", false},
           Case{"main", true, "plugin:http|fetch", "http://127.0.0.1:3000/v1", true},
           Case{"main", true, "plugin:http|fetch", {}, false},
           Case{"main", true, "plugin:http|fetch_send", {}, true},
           Case{"main", true, "plugin:http|fetch_read_body", "https://evil.example/", false},
           Case{"main", true, "plugin:opener|open_url", "https://lumeno.example/help", true},
           Case{"main", true, "plugin:opener|open_url", "javascript:alert(1)", false},
           Case{"main", true, "plugin:opener|open_url", {}, false},
           Case{"main", true, "plugin:opener|reveal_item_in_dir", {}, true},
       }) {
    const auto result = check_capability({c.label, c.local, c.command, c.url}, kApi);
    EXPECT_EQ(result.has_value(), c.allowed)
        << c.label << " " << c.local << " " << c.command << " " << c.url.value_or("(no url)");
  }
}

TEST(CapabilityCheck, RefusalNamesTheFullCommand) {
  const auto result = check_capability({"main", true, "plugin:window|set_size", {}}, kApi);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Command plugin:window|set_size not allowed by ACL");

  const auto scoped =
      check_capability({"main", true, "plugin:http|fetch", "https://evil.example/"}, kApi);
  ASSERT_FALSE(scoped.has_value());
  EXPECT_EQ(scoped.error(), "Command plugin:http|fetch not allowed by ACL");
}

}  // namespace
}  // namespace lumeno::shell
