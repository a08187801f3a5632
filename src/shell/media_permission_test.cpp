/*
 * Checks camera_allowed against a table of page addresses, requested devices and build kinds, each
 * row naming the expected answer.
 */
#include "shell/media_permission.hpp"

#include <gtest/gtest.h>

namespace lumeno::shell {
namespace {

TEST(MediaPermission, OnlyOwnPagesGetTheCameraAndNeverTheMicrophone) {
  struct Case {
    std::string_view uri;
    bool video, audio, dev_server, allowed;
  };
  for (const auto& c : {
           // The flags read video, audio, dev_server, allowed. The rows with localhost.evil and
           // port 14200 share a beginning with an accepted address and are refused only because
           // the accepted prefix ends in a slash.
           Case{"lumeno://localhost/face-enroll", true, false, false, true},
           Case{"lumeno://localhost/face-enroll", true, true, false, false},
           Case{"lumeno://localhost/face-enroll", false, true, false, false},
           Case{"lumeno://localhost/face-enroll", false, false, false, false},
           Case{"lumeno://localhost.evil/face-enroll", true, false, false, false},
           Case{"lumeno://evil/", true, false, false, false},
           Case{"https://example.com/", true, false, false, false},
           Case{"http://localhost:1420/face-enroll", true, false, false, false},
           Case{"http://localhost:1420/face-enroll", true, false, true, true},
           Case{"http://localhost:14200/", true, false, true, false},
           Case{"", true, false, true, false},
       }) {
    EXPECT_EQ(camera_allowed({c.uri, c.video, c.audio}, c.dev_server), c.allowed) << c.uri;
  }
}

}  // namespace
}  // namespace lumeno::shell
