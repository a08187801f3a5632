/*
 * Checks loggedPath against a table of paths and their expected logged forms, covering secrets in
 * the middle and at the end, a marker with nothing after it, and lookalikes such as "shares".
 */
#include "log_path.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace svc {
namespace {

TEST(LoggedPath, BlanksLinkSecretsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/v1/e/abc123/albums/9/files", "/v1/e/***/albums/9/files"},
      {"/dev-api/v1/shared/tok/unlock", "/dev-api/v1/shared/***/unlock"},
      {"/e/slug", "/e/***"},
      {"/shared/", "/shared/"},
      {"/v1/shares/5/regenerate-code", "/v1/shares/5/regenerate-code"},
      {"/v1/albums/e/x", "/v1/albums/e/***"},
      {"/v1/users/me", "/v1/users/me"},
      {"", ""},
  };
  for (const auto& [path, logged] : cases) EXPECT_EQ(loggedPath(path), logged) << path;
}

}  // namespace
}  // namespace svc
