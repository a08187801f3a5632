// Tests of what the log withholds: each line as the program might print it, and exactly what the
// log file keeps of it.
#include "shell/log_redaction.hpp"

#include <gtest/gtest.h>

namespace lumeno::shell {
namespace {

// kept is the whole expected output, not a fragment, so a row fails both when a secret stays and
// when harmless text around it is lost.
struct Case {
  const char* label;
  const char* line;
  const char* kept;
};

TEST(LogRedactionTest, KeepsTheLineButNeverItsSecrets) {
  // Several rows cover where a value ends: at a space, at a quote, past an escaped quote, or at
  // the '}' after an unquoted 42. The last has no closing quote, so its text must come back
  // unchanged.
  const Case cases[] = {
      {"plain line", "[startup] tray ready", "[startup] tray ready"},
      {"signed storage URL",
       "[upload] PUT http://127.0.0.1:3000/v1/storage/u/1?expires=99&signature=abc failed: 503",
       "[upload] PUT http://127.0.0.1:3000/v1/storage/u/1?[redacted] failed: 503"},
      {"URL without a query stays", "see https://example.com/help.",
       "see https://example.com/help."},
      {"quoted URL ends at its quote", R"(url "https://h/p?sig=1" next)",
       R"(url "https://h/p?[redacted]" next)"},
      {"bearer token", "Authorization: Bearer eyJabc.def.ghi sent",
       "Authorization: Bearer [redacted] sent"},
      {"JSON secrets", R"({"refreshToken":"r-123","name":"a.jpg","pin": "1234","code":42})",
       R"({"refreshToken":"[redacted]","name":"a.jpg","pin": "[redacted]","code":[redacted]})"},
      {"escaped quote inside a secret", R"({"password":"a\"b","x":1})",
       R"({"password":"[redacted]","x":1})"},
      {"unterminated string", R"(oops "token)", R"(oops "token)"},
  };
  for (const auto& c : cases) {
    // A failed row prints its label and the loop goes on to the others.
    EXPECT_EQ(redact_secrets(c.line), c.kept) << c.label;
  }
}

}  // namespace
}  // namespace lumeno::shell
