// Command-line options of lumeno-service.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace svc {

struct Options {
  int port = 3000;  // 0: any free port, printed at start
  std::filesystem::path dataDir;
  std::filesystem::path webDir;  // empty: chosen by defaultWebDir
  bool dev = false;
  bool help = false;
  std::string smtpUrl;               // empty: no mail server
  std::filesystem::path smtpConfig;  // empty: sender and credentials from the environment
  std::filesystem::path faceNode;    // with faceWorker: the face worker's command; empty: none
  std::filesystem::path faceWorker;
  // The origin clients reach the service by through a reverse proxy; empty: none, clients connect
  // to 127.0.0.1 themselves.
  std::string publicOrigin;
  std::string supportEmail;  // empty: the contact record names no support address
};

[[nodiscard]] std::expected<Options, std::string> parseOptions(
    const std::vector<std::string>& args);
// The first of: <exe dir>/web, <exe dir>/../share/lumeno/web, the source tree's web/dist, that
// holds an index.html; the source tree's web/dist when none does.
std::filesystem::path defaultWebDir();
std::filesystem::path defaultDataDir();
extern const char* const kUsage;

}  // namespace svc
