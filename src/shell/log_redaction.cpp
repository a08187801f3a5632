// A hand-written scan rather than regular expressions: a line can be long (an error with a body in
// it), and std::regex recurses per character.
#include "shell/log_redaction.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace lumeno::shell {
namespace {

constexpr std::string_view kRedacted = "[redacted]";
// Key words whose JSON values are withheld; matched anywhere in the key, ignoring case.
constexpr std::array<std::string_view, 6> kSecretKeyWords = {"token",     "password", "secret",
                                                             "signature", "code",     "pin"};

// This test is shared by the URL, bearer and unquoted-value scans. Stopping at a quote leaves the
// closing quote in place, so redact_secret_values, which runs last, still finds its quotes in
// pairs.
bool ends_value(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '"' || c == '\'' || c == '<' ||
         c == '>';
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so the prefix must be passed in lower case.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// A key counts when a word appears anywhere inside it: "refreshToken" lowers to "refreshtoken",
// which contains "token".
bool names_secret(std::string_view key) {
  std::string lower(key);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::ranges::any_of(kSecretKeyWords,
                             [&](std::string_view word) { return lower.contains(word); });
}

// URLs keep their scheme, host and path; everything from the '?' to the end of the URL goes.
std::string redact_url_queries(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    const auto rest = line.substr(i);
    if (starts_with_nocase(rest, "http://") || starts_with_nocase(rest, "https://")) {
      std::size_t end = i;
      while (end < line.size() && !ends_value(line[end]) && line[end] != '?') ++end;
      out.append(line.substr(i, end - i));
      if (end < line.size() && line[end] == '?') {
        out += '?';
        out += kRedacted;
        while (end < line.size() && !ends_value(line[end])) ++end;
      }
      i = end;
      continue;
    }
    out += line[i++];
  }
  return out;
}

std::string redact_bearer_tokens(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    if (starts_with_nocase(line.substr(i), "bearer ")) {
      // The seven characters are "bearer " as the line spells them, so the original case stays.
      // The marker is added even when nothing follows the space.
      out.append(line.substr(i, 7));
      out += kRedacted;
      i += 7;
      while (i < line.size() && !ends_value(line[i])) ++i;
      continue;
    }
    out += line[i++];
  }
  return out;
}

// "key": "value" (and "key":value) where the key names a secret.
std::string redact_secret_values(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '"') {
      out += line[i++];
      continue;
    }
    const auto close = line.find('"', i + 1);
    // An unmatched quote leaves i on it, and the append after the loop copies the rest unchanged.
    if (close == std::string_view::npos) break;
    const auto key = line.substr(i + 1, close - i - 1);
    out.append(line.substr(i, close - i + 1));
    i = close + 1;
    auto colon = i;
    while (colon < line.size() && line[colon] == ' ') ++colon;
    // Strings that are values rather than keys also end here. i is just past the closing quote, so
    // the main loop copies the spaces and colon itself.
    if (colon >= line.size() || line[colon] != ':' || !names_secret(key)) continue;
    auto value = colon + 1;
    while (value < line.size() && line[value] == ' ') ++value;
    out.append(line.substr(i, value - i));
    if (value < line.size() && line[value] == '"') {
      auto value_end = value + 1;
      while (value_end < line.size() && line[value_end] != '"') {
        // A backslash takes the next character with it, so \" doesn't end the value. A line ending
        // in a backslash steps one past the end, which is why i is clamped below.
        value_end += line[value_end] == '\\' ? 2u : 1u;
      }
      out += '"';
      out += kRedacted;
      out += '"';
      i = std::min(value_end + 1, line.size());
    } else {
      auto value_end = value;
      while (value_end < line.size() && line[value_end] != ',' && line[value_end] != '}' &&
             !ends_value(line[value_end])) {
        ++value_end;
      }
      // An empty unquoted value gets no marker. The ',' or '}' that ended the scan is copied by
      // the main loop.
      if (value_end > value) out += kRedacted;
      i = value_end;
    }
  }
  out.append(line.substr(std::min(i, line.size())));
  return out;
}

}  // namespace

std::string redact_secrets(std::string_view line) {
  // Each pass reads the previous one's output. The marker holds no quote, '?' or space, so it
  // doesn't upset the later scans.
  return redact_secret_values(redact_bearer_tokens(redact_url_queries(line)));
}

}  // namespace lumeno::shell
