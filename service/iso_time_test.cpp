// ISO 8601 reading: the forms clients send, offsets, and refusals.
#include "iso_time.hpp"

#include <gtest/gtest.h>

namespace {

TEST(IsoTime, ReadsTheFormsClientsSend) {
  // The middle rows name one instant: 15:30 at +05:30 and 05:00 at -05:00 are both 10:00 UTC, so a
  // wrong offset sign would show here.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1970-01-01T00:00:00.000Z", 0},
      {"2024-06-01T10:00:00.250Z", 1717236000250},
      {"2024-06-01T10:00Z", 1717236000000},
      {"2024-06-01T15:30:00+05:30", 1717236000000},
      {"2024-06-01T05:00:00-05:00", 1717236000000},
      {"2024-02-29T00:00:00Z", 1709164800000},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(svc::parseIsoTime(text), ms) << text;
}

TEST(IsoTime, RefusesWhatIsNotADateTime) {
  // Among the near misses are a missing zone, 29 February in a common year, a point without digits
  // and a one-digit offset hour.
  for (const auto* text :
       {"", "2024-06-01", "2024-06-01T10:00", "2024-06-01T10:00:00", "2023-02-29T00:00:00Z",
        "2024-13-01T00:00:00Z", "2024-06-01T24:00:00Z", "2024-06-01T10:00:00.Z",
        "2024-06-01T10:00:00Zjunk", "tomorrow", "2024-06-01T10:00:00+5:30"}) {
    EXPECT_EQ(svc::parseIsoTime(text), std::nullopt) << text;
  }
}

}  // namespace
