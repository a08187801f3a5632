// Sending one plain-text e-mail through an SMTP server with libcurl. The server's address comes
// from the command line; the sender and the credentials from a file or the environment, never
// from the command line, where every local user could read them.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace svc {

struct SmtpSettings {
  std::string url;  // smtp://host[:port] (STARTTLS when offered) or smtps://host[:port]
  std::string from;
  std::string username;
  std::string password;
};

// Settings for `url`: the sender and credentials from `file` ("from = …", "username = …",
// "password = …" lines, readable by its owner only) when given, else from LUMENO_SMTP_FROM,
// LUMENO_SMTP_USERNAME and LUMENO_SMTP_PASSWORD. Refuses a URL that carries credentials.
[[nodiscard]] std::expected<SmtpSettings, std::string> loadSmtpSettings(
    const std::string& url, const std::filesystem::path& file);

// Sends the message; the error names what failed, without the credentials.
[[nodiscard]] std::expected<void, std::string> sendMail(const SmtpSettings& smtp,
                                                        const std::string& to,
                                                        const std::string& subject,
                                                        const std::string& text);

}  // namespace svc
