// Site path resolution: files inside the folder, page fallback, and every way out of the folder
// refused.
#include "site_path.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using Kind = svc::SitePath::Kind;

// Builds a small site folder on disk for each test and removes it afterwards. A real file sits
// beside the folder, with a link to it inside, so a path that escaped would find something to
// serve and not merely miss.
class SitePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("site-path-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(base_ / "site/assets");
    std::ofstream(base_ / "site/index.html") << "index";
    std::ofstream(base_ / "site/assets/app.js") << "js";
    std::ofstream(base_ / "secret.txt") << "secret";
    fs::create_symlink(base_ / "secret.txt", base_ / "site/link.txt");
  }
  void TearDown() override { fs::remove_all(base_); }
  fs::path base_;
};

TEST_F(SitePathTest, ResolvesInsideAndRefusesOutside) {
  const auto root = base_ / "site";
  struct Case {
    const char* path;
    Kind kind;
  };
  // "/photos/albums" and "/missing.js" both name nothing on disk; the dot in the last segment is
  // what makes the second Refused. "/assets//./app.js" shrinks to assets/app.js and is found.
  const Case cases[] = {
      {"/", Kind::Page},
      {"/assets/app.js", Kind::File},
      {"/assets//./app.js", Kind::File},
      {"/photos/albums", Kind::Page},
      {"/missing.js", Kind::Refused},
      {"/../secret.txt", Kind::Refused},
      {"/assets/../../secret.txt", Kind::Refused},
      {"/..", Kind::Refused},
      {"/assets\\..\\..\\secret.txt", Kind::Refused},
      {"/link.txt", Kind::Refused},  // a link pointing out of the folder
      {"relative", Kind::Refused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(svc::resolveSitePath(root, c.path).kind, c.kind) << c.path;
  }
}
