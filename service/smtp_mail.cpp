// SMTP delivery through libcurl, and reading its settings.
#include "smtp_mail.hpp"

#include <curl/curl.h>
#include <fmt/chrono.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>

#include "crypto.hpp"

namespace svc {
namespace {

// Loads the mail settings and delivers one message over SMTP. loadSmtpSettings checks the URL and
// then fills in the sender and credentials from one source, the file or the environment. sendMail
// runs checkUrl again because it needs the resulting facts to choose the TLS level, builds the
// whole message in memory, and lets libcurl pull it piece by piece through readUpload. Failures
// travel back as text in std::expected, and CurlPtr releases the libcurl objects on early returns
// too.
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(char* text) const { curl_free(text); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks ends here; substr would throw if it were given npos as its start.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// An address fit for "MAIL FROM:<…>", "RCPT TO:<…>" and a header line.
bool plainAddress(const std::string& address) {
  return !address.empty() && address.size() <= 320 && address.find('@') != std::string::npos &&
         std::none_of(address.begin(), address.end(), [](unsigned char ch) {
           // Control characters, spaces and angle brackets could end the <…> early or begin a new
           // header line. Taking ch as unsigned lets bytes from 0x80 up pass; as negative chars
           // they would fall below 0x21.
           return ch < 0x21 || ch == 0x7f || ch == '<' || ch == '>' || ch == ',' || ch == ';' ||
                  ch == '"';
         });
}

std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  // libcurl reports a part the URL does not have as an error, so nullopt also means "absent",
  // which the credentials check relies on.
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  const CurlPtr<char> owned(raw);
  return std::string(raw);
}

struct UrlFacts {
  bool implicitTls = false;
  bool loopback = false;
};

[[nodiscard]] std::expected<UrlFacts, std::string> checkUrl(const std::string& text) {
  const CurlPtr<CURLU> url(curl_url());
  // With flags 0 libcurl does not guess a missing scheme, so a bare "localhost" fails here.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return std::unexpected("--smtp-url: not a URL");
  const auto scheme = urlPart(url.get(), CURLUPART_SCHEME).value_or("");
  if (scheme != "smtp" && scheme != "smtps")
    return std::unexpected("--smtp-url: use smtp://host[:port] or smtps://host[:port]");
  if (urlPart(url.get(), CURLUPART_USER) || urlPart(url.get(), CURLUPART_PASSWORD)) {
    return std::unexpected(
        "--smtp-url: credentials do not belong on the command line; put them in --smtp-config "
        "or LUMENO_SMTP_USERNAME / LUMENO_SMTP_PASSWORD");
  }
  const auto host = urlPart(url.get(), CURLUPART_HOST).value_or("");
  return UrlFacts{scheme == "smtps",
                  host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == "::1"};
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

[[nodiscard]] std::expected<void, std::string> readSettingsFile(const std::filesystem::path& file,
                                                                SmtpSettings& out) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0)
    return std::unexpected(fmt::format("cannot read {}", file.string()));
  // The mask keeps the group and other bits: 0640 leaves 040 and is refused, 0600 leaves 0 and
  // passes.
  if ((st.st_mode & 077) != 0) {
    return std::unexpected(
        fmt::format("{} holds a password and is readable by others (chmod 600 it)", file.string()));
  }
  std::ifstream in(file);
  if (!in) return std::unexpected(fmt::format("cannot read {}", file.string()));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const auto text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    // Only the first '=' splits the line, so "password = a=b" yields "a=b". A '#' inside a value
    // is kept as well, since comments are recognised only at the start of a line.
    const auto eq = text.find('=');
    if (eq == std::string::npos)
      return std::unexpected(fmt::format("{}:{}: expected key = value", file.string(), number));
    const auto key = trim(text.substr(0, eq));
    const auto value = trim(text.substr(eq + 1));
    if (key == "from") {
      out.from = value;
    } else if (key == "username") {
      out.username = value;
    } else if (key == "password") {
      out.password = value;
    } else {
      // An unknown key stops the load, so a misspelt one cannot go unnoticed. A key given twice is
      // accepted, and the later line wins.
      return std::unexpected(fmt::format("{}:{}: unknown key {}", file.string(), number, key));
    }
  }
  return {};
}

std::string rfc5322Date() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // The time must be broken down as UTC, because the format below states a fixed +0000.
  gmtime_r(&now, &utc);
  return fmt::format("{:%a, %d %b %Y %H:%M:%S} +0000", utc);
}

struct Upload {
  std::string data;
  std::size_t offset = 0;
};

// libcurl calls this until it returns 0, which marks the end of the message. With 100000 bytes and
// a 65536-byte buffer, the calls return 65536, 34464 and 0. The offset never passes the end of the
// data, so the subtraction cannot wrap.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t n = std::min(size * count, upload->data.size() - upload->offset);
  std::copy_n(upload->data.data() + upload->offset, n, buffer);
  upload->offset += n;
  return n;
}

// CRLF line ends throughout, as SMTP requires.
std::string crlf(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    // Dropping each CR first makes "a\r\nb" and "a\nb" come out alike, with no doubled CR.
    if (ch == '\r') continue;
    if (ch == '\n') out.push_back('\r');
    out.push_back(ch);
  }
  return out;
}

}  // namespace

std::expected<SmtpSettings, std::string> loadSmtpSettings(const std::string& url,
                                                          const std::filesystem::path& file) {
  auto facts = checkUrl(url);
  if (!facts) return std::unexpected(facts.error());
  SmtpSettings settings{url, {}, {}, {}};
  // The two sources are not mixed: once a file is given, the environment is ignored, even for keys
  // the file leaves out.
  if (!file.empty()) {
    if (auto read = readSettingsFile(file, settings); !read) return std::unexpected(read.error());
  } else {
    settings.from = env("LUMENO_SMTP_FROM");
    settings.username = env("LUMENO_SMTP_USERNAME");
    settings.password = env("LUMENO_SMTP_PASSWORD");
  }
  // Only the sender is mandatory. An empty username is valid and makes sendMail skip the login.
  if (!plainAddress(settings.from)) {
    return std::unexpected(
        "SMTP needs a sender address: `from` in --smtp-config, or LUMENO_SMTP_FROM");
  }
  return settings;
}

std::expected<void, std::string> sendMail(const SmtpSettings& smtp, const std::string& to,
                                          const std::string& subject, const std::string& text) {
  if (!plainAddress(to)) return std::unexpected("not a plain e-mail address");
  auto facts = checkUrl(smtp.url);
  if (!facts) return std::unexpected(facts.error());
  const CurlPtr<CURL> curl(curl_easy_init());
  if (!curl) return std::unexpected("cannot start libcurl");
  const CurlPtr<curl_slist> recipients(curl_slist_append(nullptr, ("<" + to + ">").c_str()));
  if (!recipients) return std::unexpected("out of memory");
  // The empty line after the headers separates them from the body. crlf runs over the finished
  // message, so headers and body get the same line ends.
  Upload upload{crlf(fmt::format(
                    "Date: {}\nFrom: <{}>\nTo: <{}>\nSubject: {}\nMessage-ID: <{}@lumeno-service>\n"
                    "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
                    "Content-Transfer-Encoding: 8bit\n\n{}\n",
                    rfc5322Date(), smtp.from, to, subject, crypto::randomId(), text)),
                0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, smtp.url.c_str());
  // libcurl copies string options, so this temporary may die at the end of the statement. The
  // recipient list and the upload below are kept as pointers and must live until the transfer is
  // over.
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + smtp.from + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a process with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
  // Limits the whole transfer in seconds, including the up to 10 spent connecting.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  if (!smtp.username.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, smtp.username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, smtp.password.c_str());
  }
  // Credentials never cross the network in the clear: STARTTLS is required for them, except to
  // a server on this machine.
  if (!facts->implicitTls) {
    // With a username and a remote host, CURLUSESSL_ALL makes the transfer fail if TLS cannot be
    // had. Without a username, or on loopback, CURLUSESSL_TRY goes on in plain text when the
    // server offers no STARTTLS.
    const bool needTls = !smtp.username.empty() && !facts->loopback;
    curl_easy_setopt(c, CURLOPT_USE_SSL, needTls ? CURLUSESSL_ALL : CURLUSESSL_TRY);
  }
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode rc = curl_easy_perform(c);
  // The buffer can stay empty on failure, in which case the generic text for the code is used.
  if (rc != CURLE_OK)
    return std::unexpected(error[0] != '\0' ? std::string(error) : curl_easy_strerror(rc));
  return {};
}

}  // namespace svc
