// Option parsing and the default folders.
#include "options.hpp"

#include <fmt/core.h>

#include <charconv>
#include <cstdlib>

namespace svc {

// Turns the command line into an Options value and fills in the folders that were not given.
// parseOptions goes through the arguments once, checking and storing values, then tests the rules
// that span two options, and last asks defaultDataDir and defaultWebDir for paths still empty. The
// first problem found ends parsing, so the caller gets either a filled Options or one message to
// show. Nothing here prints, creates a folder or opens a file that an option names.
const char* const kUsage =
    "usage: lumeno-service [--port N] [--data-dir DIR] [--web-dir DIR] [--dev]\n"
    "                      [--smtp-url URL [--smtp-config FILE]] [--public-origin URL]\n"
    "                      [--support-email ADDRESS] [--face-node FILE --face-worker FILE]\n"
    "  --port N           listen on 127.0.0.1:N (default 3000; 0 picks a free port)\n"
    "  --data-dir DIR     database and server key (default $XDG_DATA_HOME/lumeno-service)\n"
    "  --web-dir DIR      built web UI served at / (default: see README)\n"
    "  --dev              development mode: codes and links go to GET /dev/outbox and the log;\n"
    "                     the web dev-server origins are admitted\n"
    "  --smtp-url URL     send e-mail through smtp://host[:port] or smtps://host[:port]\n"
    "  --smtp-config FILE sender and credentials (from = , username = , password = ; mode 600);\n"
    "                     else LUMENO_SMTP_FROM, LUMENO_SMTP_USERNAME, LUMENO_SMTP_PASSWORD\n"
    "  --face-node FILE   the Node binary that runs the face worker\n"
    "  --face-worker FILE the face worker's script (service/face-worker/worker.js, installed);\n"
    "                     without both, face scans fail saying this server matches no faces\n"
    "  --public-origin URL behind a reverse proxy (https://photos.example.org): links and upload\n"
    "                     addresses name it, and a client's address is the proxy's X-Real-IP\n"
    "  --support-email ADDRESS  where people write for help (GET /settings/contact-emails);\n"
    "                     without it no address is given and the screens point to the site\n";

// A repeated option overwrites the earlier value: --port 80 --port 90 leaves 90. For the checks
// after the loop, an empty value counts the same as an option that was not given.
std::expected<Options, std::string> parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    // Takes the argument after the option and moves i onto it, so that the loop's own ++i then
    // passes over it. With --port 8080 --dev, i goes from 0 to 1 here and the next round reads
    // --dev. Every successful call uses up one argument, so a branch calls it once.
    auto value = [&]() -> std::expected<std::string, std::string> {
      if (i + 1 >= args.size()) return std::unexpected(fmt::format("{} needs a value", arg));
      return args[++i];
    };
    if (arg == "--port") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      int port = -1;
      const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
      // from_chars stops at the first character that does not fit, so end must be compared too, or
      // 80x would pass as 80. Empty or overflowing input sets ec, while -1 parses and is refused
      // by the range.
      if (ec != std::errc() || end != v->data() + v->size() || port < 0 || port > 65535) {
        return std::unexpected(fmt::format("--port: not a port number: {}", *v));
      }
      options.port = port;
    } else if (arg == "--data-dir") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      options.dataDir = *v;
    } else if (arg == "--support-email") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      // Only a bare address passes: the angle brackets and spaces of a form with a display name
      // are refused, and so are line breaks.
      if (v->find('@') == std::string::npos || v->find_first_of(" \t\r\n<>") != std::string::npos)
        return std::unexpected(fmt::format("--support-email: not an e-mail address: {}", *v));
      options.supportEmail = *v;
    } else if (arg == "--web-dir") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      options.webDir = *v;
    } else if (arg == "--smtp-url") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      options.smtpUrl = *v;
    } else if (arg == "--smtp-config") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      options.smtpConfig = *v;
    } else if (arg == "--face-node") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      options.faceNode = *v;
    } else if (arg == "--face-worker") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      options.faceWorker = *v;
    } else if (arg == "--public-origin") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      const bool web = v->starts_with("https://") || v->starts_with("http://");
      if (!web || v->ends_with("/") || v->find_first_of("?# ") != std::string::npos)
        return std::unexpected(
            fmt::format("--public-origin: not an origin like https://photos.example.org: {}", *v));
      options.publicOrigin = *v;
    } else if (arg == "--dev") {
      options.dev = true;
    } else if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so --help followed by an unknown option still ends in an
      // error.
      options.help = true;
    } else {
      return std::unexpected(fmt::format("unknown option: {}", arg));
    }
  }
  // Tested after the loop so that the two options may come in either order.
  if (!options.smtpConfig.empty() && options.smtpUrl.empty())
    return std::unexpected("--smtp-config needs --smtp-url");
  // The two sides differ exactly when one path is given without the other; both or neither pass.
  if (options.faceNode.empty() != options.faceWorker.empty())
    return std::unexpected("--face-node and --face-worker go together");
  if (options.dataDir.empty()) options.dataDir = defaultDataDir();
  if (options.webDir.empty()) options.webDir = defaultWebDir();
  return options;
}

std::filesystem::path defaultWebDir() {
  namespace fs = std::filesystem;
  const fs::path source = LUMENO_SERVICE_SOURCE_WEB_DIST;
  std::error_code ec;
  // On Linux this link names the running binary. If it cannot be read, the two candidates beside
  // the binary are left out and only the source tree's folder is tried.
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  std::vector<fs::path> candidates;
  if (!ec) {
    candidates.push_back(exe.parent_path() / "web");
    candidates.push_back(exe.parent_path() / ".." / "share" / "lumeno" / "web");
  }
  candidates.push_back(source);
  for (const auto& dir : candidates) {
    // Passing ec keeps an unreadable candidate from throwing; it just counts as not found.
    // Normalizing removes the ".." step, so a binary in /usr/bin yields /usr/share/lumeno/web.
    if (fs::is_regular_file(dir / "index.html", ec)) return dir.lexically_normal();
  }
  return source;
}

std::filesystem::path defaultDataDir() {
  // A variable that is set but empty is treated as unset; otherwise the folder would become a
  // relative path.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "lumeno-service";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / "lumeno-service";
  }
  // With neither variable usable the path is relative, so the database's place depends on the
  // directory the service is started in.
  return "lumeno-service-data";
}

}  // namespace svc
