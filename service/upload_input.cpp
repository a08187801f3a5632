// Reading upload intent inputs.
#include "upload_input.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "iso_time.hpp"

namespace svc {
namespace {

// The accepted values of `resolutionCode`, compared exactly, case included.
constexpr std::array<std::string_view, 4> kTiers = {"original", "edge_6480", "edge_4320",
                                                    "edge_2160"};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return text;
}

// "type/subtype" of RFC 6838 name characters, parameters refused. Multipart types are refused
// because the server library would parse such a body as a form.
bool validMimeType(const std::string& mime) {
  // Expects lower-cased text, as parseIntentInput passes it; otherwise "Multipart/" would get past
  // the last test.
  if (mime.empty() || mime.size() > 127) return false;
  const auto slash = mime.find('/');
  // Both sides of the slash must be non-empty: "/jpeg", "image" and "image/" are all refused.
  if (slash == 0 || slash == std::string::npos || slash + 1 == mime.size()) return false;
  const auto nameChar = [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) != 0 ||
           std::string_view("!#$&-^_.+").find(ch) != std::string_view::npos;
  };
  for (std::size_t i = 0; i < mime.size(); ++i) {
    // Only the first slash is exempt, so "a/b/c" fails at its second one. A semicolon or a space
    // is no name character either, which is how parameters are refused.
    if (i != slash && !nameChar(mime[i])) return false;
  }
  return mime.compare(0, 10, "multipart/") != 0;
}

}  // namespace

std::optional<std::string> cleanFileName(const std::string& name) {
  auto clean = trimmed(name);
  // The length is taken after trimming and counted in bytes: 128 two-byte letters make 256 and are
  // refused.
  if (clean.empty() || clean.size() > 255) return std::nullopt;
  for (const char ch : clean) {
    // Without the cast, the bytes of non-ASCII letters could be negative where char is signed and
    // would be taken for control characters.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7f || ch == '/' || ch == '\\') return std::nullopt;
  }
  return clean;
}

std::optional<std::string> sha256Hex(const std::string& text) {
  if (text.size() != 64) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(),
                   [](unsigned char ch) { return std::isxdigit(ch) != 0; }))
    return std::nullopt;
  return lower(text);
}

// Fields are checked in turn and the first bad one decides the error. Optional fields may be
// missing or null, and both leave the default. Rules that join several fields, such as those for a
// selfie, come after the fields they need.
std::expected<IntentInput, ApiError> parseIntentInput(const json& item) {
  if (!item.is_object()) return std::unexpected(err::validation("Each upload must be an object."));
  IntentInput in;
  // A missing name becomes the empty string, which cleanFileName refuses, so one error serves both
  // cases. The type and the hash below work the same way.
  auto name = cleanFileName(str(item, "filename").value_or(""));
  if (!name) {
    return std::unexpected(err::validation(
        "filename is required: 1 to 255 characters without control characters or slashes."));
  }
  in.filename = std::move(*name);
  in.mimeType = lower(trimmed(str(item, "mimeType").value_or("")));
  if (!validMimeType(in.mimeType))
    return std::unexpected(err::validation("mimeType must be a media type such as image/jpeg."));
  const auto size = item.find("sizeBytes");
  // The order of these tests matters: the value must be known to be a whole number before it is
  // read, and not negative before it is compared as unsigned, where -1 would turn into a huge
  // number. 1.5 is refused, 0 is accepted, and 2147483648 is the largest size that passes.
  if (size == item.end() || !(size->is_number_integer() || size->is_number_unsigned()) ||
      (size->is_number_integer() && size->get<std::int64_t>() < 0) ||
      size->get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxUploadBytes)) {
    return std::unexpected(err::validation("sizeBytes must be a whole number from 0 to 2 GiB."));
  }
  in.sizeBytes = size->get<std::int64_t>();
  // Pairs each key with the field it fills, so both ids go through the same checks. An empty
  // string is refused and not taken as "no album"; only null or a missing key means that.
  const std::array<std::pair<const char*, std::optional<std::string>*>, 2> ids = {
      {{"albumId", &in.albumId}, {"folderId", &in.folderId}}};
  for (const auto& [key, target] : ids) {
    // The presence test must come first, because indexing a const json object with a missing key
    // is undefined.
    if (!item.contains(key) || item[key].is_null()) continue;
    auto value = str(item, key);
    if (!value || value->empty())
      return std::unexpected(err::validation(std::string(key) + " must be an id."));
    *target = std::move(*value);
  }
  if (item.contains("sourceSha256") && !item["sourceSha256"].is_null()) {
    auto hash = sha256Hex(str(item, "sourceSha256").value_or(""));
    if (!hash) return std::unexpected(err::validation("sourceSha256 must be 64 hex digits."));
    in.sourceSha256 = std::move(*hash);
  }
  if (item.contains("resolutionCode") && !item["resolutionCode"].is_null()) {
    const auto code = str(item, "resolutionCode").value_or("");
    if (std::find(kTiers.begin(), kTiers.end(), code) == kTiers.end())
      return std::unexpected(err::validation("Unknown resolutionCode."));
    in.resolutionCode = code;
  }
  if (item.contains("purpose") && !item["purpose"].is_null()) {
    const auto purpose = str(item, "purpose").value_or("");
    if (purpose != "library" && purpose != "selfie")
      return std::unexpected(err::validation("purpose must be library or selfie."));
    in.selfie = purpose == "selfie";
  }
  // Relies on the ids, type and size read above. The size has already passed the general limit,
  // and a selfie must also stay within 52428800 bytes.
  if (in.selfie) {
    if (in.albumId || in.folderId)
      return std::unexpected(err::validation("A selfie goes into no album or folder."));
    if (!in.mimeType.starts_with("image/"))
      return std::unexpected(err::validation("A selfie must be an image."));
    if (in.sizeBytes > kMaxSelfieBytes)
      return std::unexpected(err::validation("The selfie is too big: at most 50 MiB."));
  }
  if (item.contains("fileModifiedAt") && !item["fileModifiedAt"].is_null()) {
    const auto at = parseIsoTime(str(item, "fileModifiedAt").value_or(""));
    if (!at)
      return std::unexpected(err::validation("fileModifiedAt must be an ISO 8601 date-time."));
    in.fileModifiedAt = *at;
  }
  return in;
}

}  // namespace svc
