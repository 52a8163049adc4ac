#include "blueprint_core/services/runtime/runtime_symbols.h"

#include <gtest/gtest.h>

namespace kw::runtime {
namespace {

TEST(RuntimeSymbolsTest, SymbolsHaveOneForm) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"BTC-USDT-SWAP", "BTCUSDT"}, {"btc-usdt", "BTCUSDT"}, {"BTCUSDT", "BTCUSDT"}, {"  eth-usdt  ", "ETHUSDT"},
      {"", ""},                     {"   ", ""},            {"swap", ""},           {"BTC-SWAP-USDT", "BTCSWAPUSDT"},
  };
  // Asked again, right after itself and after the other texts, a text gets
  // the same answer: the few answers kept are the ones worked out.
  for (int round = 0; round < 3; ++round)
    for (const auto& c : cases)
      for (int ask = 0; ask < 2; ++ask)
        EXPECT_EQ(normalizeSymbol(QString::fromUtf8(c.in)), QString::fromUtf8(c.want)) << c.in;
  EXPECT_EQ(normalizeSymbol(QString()), QString());
  // One text's blocks asked in turn with texts of its length: each gets
  // its own answer whichever block the kept answer was last asked with.
  const QString held = QStringLiteral("eth-usdt");
  const QString alike = QString::fromUtf8("eth-usdt");
  const QString other = QStringLiteral("sol-usdt");
  for (const QString* asked : {&held, &alike, &other, &held, &other, &alike, &held})
    EXPECT_EQ(normalizeSymbol(*asked), asked == &other ? QStringLiteral("SOLUSDT") : QStringLiteral("ETHUSDT"));
}

TEST(RuntimeSymbolsTest, TimeframesNormaliseWithTheirDurations) {
  const struct {
    const char* in;
    const char* want;
    qint64 ms;
  } cases[] = {
      {"1H", "1h", 3600000},
      {"1M", "1M", 2592000000LL},
      {"1m", "1m", 60000},
      {"5 M", "5M", 5 * 2592000000LL},
      {"05m", "5m", 300000},
      {" 15m ", "15m", 900000},
      {"30s", "30s", 30000},
      {"2d", "2d", 2 * 86400000LL},
      {"1W", "1w", 604800000},
      {"2x", "1m", 60000},
      {"15 minutes", "1m", 60000},
      {"", "1m", 60000},
      {"m", "1m", 60000},
      {"-5m", "1m", 60000},
      {"1.5h", "1m", 60000},
      {"５m", "1m", 60000},  // full-width digits are no count
      // A count that does not fit an integer counts as 1.
      {"99999999999999999999999h", "1h", 3600000},
      // A zero count or a duration beyond 64 bits would break bar buckets.
      {"0m", "1m", 60000},
      {"000h", "1m", 60000},
      {"9223372036854775807s", "1m", 60000},
      {"15250284453w", "1m", 60000},
      {"106751991167d", "106751991167d", 106751991167LL * 86400000LL},
  };
  // More texts than the answers kept, asked round after round.
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      const QString in = QString::fromUtf8(c.in);
      EXPECT_EQ(normalizeEventTimeframe(in), QString::fromUtf8(c.want)) << c.in;
      EXPECT_EQ(intervalToMilliseconds(in), c.ms) << c.in;
      EXPECT_EQ(intervalToMilliseconds(normalizeEventTimeframe(in)), c.ms) << c.in;
    }
  }
}

}  // namespace
}  // namespace kw::runtime
