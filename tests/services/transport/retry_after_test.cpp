#include "services/transport/retry_after.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

// 2023-11-14 22:13:20 UTC on the caller's clock.
constexpr qint64 kNowMs = 1'700'000'000'000;

TEST(RetryAfter, ReadsDeltaSecondsAndEveryHttpDateForm) {
  struct Case {
    const char* value;
    std::optional<qint64> waitMs;
  } cases[] = {
      {"120", 120'000},
      {" 7 ", 7'000},
      {"0", 0},
      {"99999999999999999999", 1'000'000'000'000},  // saturates, never overflows a clock
      {"Tue, 14 Nov 2023 22:14:05 GMT", 45'000},
      {"Tuesday, 14-Nov-23 22:14:05 GMT", 45'000},
      {"Tue Nov 14 22:14:05 2023", 45'000},
      {"Tue Nov  7 22:13:20 2023", 0},  // already past
      {"Sun, 06 Nov 1994 08:49:37 GMT", 0},
      {"", std::nullopt},
      {"soon", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"Tue, 14 Nov 2023 22:14:05", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(retryAfterMs(QString::fromLatin1(c.value), kNowMs), c.waitMs);
  }
}

}  // namespace
}  // namespace kw
