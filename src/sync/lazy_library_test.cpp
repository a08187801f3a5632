// Libraries opened at first use: a missing library or function is an error value naming it, never
// a crash at the first HEIC or upload.
#include "common/lazy_library.hpp"

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumeno {
namespace {

using ::testing::StartsWith;

TEST(LazyLibrary, MissingLibraryOrFunctionIsAnErrorNamingIt) {
  const auto missing = LazyLibrary::open("libnot-a-lumeno-library.so.9");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), StartsWith("libnot-a-lumeno-library.so.9: "));

  const auto libc = LazyLibrary::open("libc.so.6");
  ASSERT_TRUE(libc) << libc.error();
  decltype(&std::strlen) length = nullptr;
  EXPECT_EQ(libc->bind(length, "no_such_function_here").error(),
            "libc.so.6: no function no_such_function_here");
  ASSERT_TRUE(libc->bind(length, "strlen"));
  EXPECT_EQ(length("four"), 4U);
}

}  // namespace
}  // namespace lumeno
