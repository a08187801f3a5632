// Tests of the proxy choice: the manual address's rules with their exact texts, the settings file,
// and what the resolver answers in each mode (the desktop's answer through GIO, here from the
// environment as a desktop without GNOME's settings gives it).
#include "services/proxy.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace lumeno::services {
namespace {

namespace fs = std::filesystem;

struct UrlCase {
  const char* url;
  const char* answer;  // the kept address, or "error: …"
};

TEST(ProxyTest, ManualAddressesAreCheckedWithAPlainReason) {
  const std::string refused = "error: not a proxy address like http://proxy.example.com:8080 ";
  const UrlCase cases[] = {
      {"http://proxy.lan:3128", "http://proxy.lan:3128"},
      {"http://proxy.lan:3128/", "http://proxy.lan:3128"},
      {"socks5h://10.0.0.1:1080", "socks5h://10.0.0.1:1080"},
      {"https://[::1]:8443", "https://[::1]:8443"},
      {"proxy.lan:3128", "(it must begin with http://, https://, socks4:// or socks5://)"},
      {"ftp://proxy.lan:21", "(it must begin with http://, https://, socks4:// or socks5://)"},
      {"http://proxy.lan", "(it needs a host and a port)"},
      {"http://:3128", "(it needs a host and a port)"},
      {"http://proxy.lan:31a8", "(the port is not a number)"},
      {"http://ada:secret@proxy.lan:3128",
       "(a proxy that asks for a user name and password is not supported)"},
      {"http://proxy.lan:3128/path", "(it has a path)"},
      {"http://proxy lan:3128", "(it has a space)"},
  };
  for (const auto& c : cases) {
    const auto got = check_proxy_url(c.url);
    const std::string expected(c.answer);
    if (expected.starts_with("(")) {
      EXPECT_EQ(got ? *got : "error: " + got.error(), refused + expected) << c.url;
    } else {
      EXPECT_EQ(got ? *got : "error: " + got.error(), expected) << c.url;
    }
  }
}

TEST(ProxyTest, SettingsFileRoundTripsAndADamagedOneSaysSo) {
  const auto folder = fs::temp_directory_path() / ("lumeno-proxy-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  const auto file = folder / "network.json";
  EXPECT_EQ(read_proxy_settings(file).value(), ProxySettings{});
  for (const ProxySettings& settings : {ProxySettings{ProxyMode::kManual, "http://proxy.lan:3128"},
                                        ProxySettings{ProxyMode::kNone, ""}, ProxySettings{}}) {
    ASSERT_TRUE(write_proxy_settings(file, settings));
    EXPECT_EQ(read_proxy_settings(file).value(), settings);
  }
  std::ofstream(file) << R"({"proxy":"manual","url":"http://ada:pw@proxy.lan:1"})";
  const auto damaged = read_proxy_settings(file);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error(), file.string() + " is damaged; the desktop's proxy settings apply");
  fs::remove_all(folder);
}

TEST(ProxyTest, ResolverAnswersByMode) {
  ::setenv("http_proxy", "http://127.0.0.1:3128", 1);
  ::setenv("no_proxy", "", 1);
  ProxyResolver resolver;
  const std::string url = "http://photos.example.org/v1/storage/u/1?signature=x";
  EXPECT_EQ(resolver.proxy_for(url), "http://127.0.0.1:3128");
  resolver.use({ProxyMode::kNone, ""});
  EXPECT_EQ(resolver.proxy_for(url), "");
  resolver.use({ProxyMode::kManual, "socks5://127.0.0.1:1080"});
  EXPECT_EQ(resolver.proxy_for(url), "socks5://127.0.0.1:1080");
  ::unsetenv("http_proxy");
  resolver.use({});
  EXPECT_EQ(resolver.proxy_for(url), "");
}

}  // namespace
}  // namespace lumeno::services
