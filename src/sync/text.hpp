// Text made from bytes that may not be UTF-8: file-system names and HTTP response bodies become
// lossy UTF-8 (each maximal invalid subsequence turns into one U+FFFD), and Unicode White_Space
// trimming for the server's words in upload failures.
#pragma once

#include <string>
#include <string_view>

namespace lumeno::sync {

bool is_valid_utf8(std::string_view bytes);

// The bytes unchanged when they are valid UTF-8; otherwise every maximal ill-formed subsequence
// (as Unicode defines it) is replaced by U+FFFD, so the result is always valid UTF-8.
std::string lossy_utf8(std::string_view bytes);

// Trims characters with the Unicode White_Space property from both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace lumeno::sync
