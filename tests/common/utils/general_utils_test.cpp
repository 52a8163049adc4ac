#include "common/utils/general_utils.h"

#include "common/utils/utility_service_bridge.h"
#include "foundation/errors.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kw {
namespace {

class GeneralUtilsTest : public ::testing::Test {
 protected:
  void TearDown() override { UtilityServiceBridge::reset(); }

  static void install(std::optional<QString> dataSource, std::optional<QString> zone = {},
                      std::optional<QString> format = {}) {
    UtilityServiceReaders readers;
    readers.defaultDataSource = [dataSource] { return dataSource; };
    readers.timeZoneId = [zone] { return zone; };
    readers.timeFormatId = [format] { return format; };
    readers.findMarketSymbol = [](const QString& symbol) -> std::optional<SymbolModel> {
      if (symbol != "BTCUSDT" && symbol != "ETHBTC") return std::nullopt;
      SymbolModel row;
      row.symbol = symbol;
      row.suffix = symbol.endsWith("USDT") ? "USDT" : "BTC";
      return row;
    };
    UtilityServiceBridge::install(std::move(readers));
  }
};

TEST_F(GeneralUtilsTest, NormalizeSymbolPair) {
  const std::pair<Value, QString> cases[] = {
      {Value(), ""},           {Value(""), ""},
      {Value("   "), ""},      {Value("eth-usdt-swap"), "ETHUSDT"},
      {Value("BTC-USDT"), "BTCUSDT"}, {Value(" btc-usdt-swap "), "BTCUSDT"},
      {Value("BTC-SWAP-USDT"), "BTCSWAPUSDT"}, {Value("BTCUSD_PERP"), "BTCUSD_PERP"},
      {Value("btc-usdt-Swap"), "BTCUSDT"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(GeneralUtils::normalizeSymbolPair(input), expected) << input.debugString().toStdString();
  }
}

TEST_F(GeneralUtilsTest, ResolveIsPerpetual) {
  EXPECT_FALSE(GeneralUtils::resolveIsPerpetual(Value("ETHUSDT_251226")));
  EXPECT_TRUE(GeneralUtils::resolveIsPerpetual(Value()));
  EXPECT_TRUE(GeneralUtils::resolveIsPerpetual(Value("BTC-USDT-SWAP")));
}

TEST_F(GeneralUtilsTest, DecodeErrorBody) {
  EXPECT_EQ(GeneralUtils::decodeErrorBody(Value("null")), Value("null"));
  EXPECT_EQ(GeneralUtils::decodeErrorBody(Value(R"({"code":-2015,"msg":"x"})")),
            Value::object({{"code", -2015}, {"msg", "x"}}));
  EXPECT_EQ(GeneralUtils::decodeErrorBody(Value(42)), Value(42));
  EXPECT_EQ(GeneralUtils::decodeErrorBody(Value("not json")), Value("not json"));
  EXPECT_TRUE(GeneralUtils::decodeErrorBody(Value()).isNull());
  EXPECT_EQ(GeneralUtils::decodeErrorBody(QByteArray(R"([1,2])")), Value(ValueList{1, 2}));
  EXPECT_EQ(GeneralUtils::decodeErrorBody(QByteArray("Bad Gateway")), Value("Bad Gateway"));
  EXPECT_THROW(GeneralUtils::decodeErrorBody(QByteArray("\xff\xfe", 2)), Error);
}

TEST_F(GeneralUtilsTest, FormatDecimalRoundsHalfAwayFromZeroOrFloors) {
  struct Case {
    double value;
    std::optional<int> digits;
    bool round;
    double expected;
  };
  const Case cases[] = {
      {2.5, 0, true, 3},          {-2.5, 0, true, -3},      {2.9, 0, false, 2},        {-2.1, 0, false, -3},
      {1234.5678, 2, true, 1234.57}, {1250, -2, true, 1300}, {0.123456789, {}, true, 0.12345679},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(GeneralUtils::formatDecimal(c.value, c.digits, c.round), c.expected);
}

TEST_F(GeneralUtilsTest, FormatDecimalTakesFourDecimalsForUsdtQuotedSymbols) {
  install("Binance");
  EXPECT_DOUBLE_EQ(GeneralUtils::formatDecimal(1.123456789, {}, true, "BTCUSDT"), 1.1235);
  EXPECT_DOUBLE_EQ(GeneralUtils::formatDecimal(1.123456789, {}, true, "ETHBTC"), 1.12345679);
  EXPECT_DOUBLE_EQ(GeneralUtils::formatDecimal(1.123456789, {}, true, "NOPE"), 1.12345679);
  EXPECT_DOUBLE_EQ(GeneralUtils::formatDecimal(1.123456789, 2, true, "BTCUSDT"), 1.12);
}

TEST_F(GeneralUtilsTest, FormatDecimalTextAndNumber) {
  EXPECT_EQ(GeneralUtils::formatDecimalText(Value("abc")), "0.0000");
  EXPECT_EQ(GeneralUtils::formatDecimalText(Value(1234567.891), 2), "1,234,567.89");
  EXPECT_EQ(GeneralUtils::formatDecimalText(Value(5), {}, false), "5");
  EXPECT_EQ(GeneralUtils::formatDecimalText(Value(1234.5)), "1,234.5000");
  EXPECT_EQ(GeneralUtils::formatDecimalText(Value(1234.5), {}, false), "1,234.5");
  EXPECT_EQ(GeneralUtils::formatDecimalText(Value("2.999"), 2, true, false), "2.99");
  EXPECT_EQ(GeneralUtils::formatDecimalText(Value(), 1), "0.0");
  EXPECT_EQ(GeneralUtils::formatNumber(1234567.89012), "1,234,567.89");
  EXPECT_EQ(GeneralUtils::formatNumber(12.0), "12");
}

TEST_F(GeneralUtilsTest, FormatTimestampReadsSecondsAndMilliseconds) {
  install("Binance", "UTC");
  const qint64 ms = QDateTime(QDate(2024, 3, 5), QTime(12, 0, 1), QTimeZone::utc()).toMSecsSinceEpoch();
  const std::pair<Value, QString> cases[] = {
      {Value(ms / 1000), "2024-03-05 12:00:01"},
      {Value(ms), "2024-03-05 12:00:01"},
      {Value(static_cast<double>(ms) + 0.7), "2024-03-05 12:00:01"},
      {Value(QString::number(ms / 1000)), "2024-03-05 12:00:01"},
      // Date-time text: "T" or a blank, a fraction and an offset optional; a date alone is none.
      {Value("2024-03-05T12:00:01Z"), "2024-03-05 12:00:01"},
      {Value("2024-03-05 14:00:01+02:00"), "2024-03-05 12:00:01"},
      {Value("2024-03-05 12:00:01.250Z"), "2024-03-05 12:00:01"},
      {Value("2024-03-05"), ""},
      {Value("05/03/2024 12:00"), ""},
      {Value(0), ""},
      {Value(-5), ""},
      {Value("abc"), ""},
      {Value(), ""},
      {Value(true), ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(GeneralUtils::formatTimestamp(input), expected) << input.debugString().toStdString();
  }
}

TEST_F(GeneralUtilsTest, FormatTimestampFollowsTheSettingsOrTheirDefaults) {
  const Value zero(1000);  // one second after the epoch, in milliseconds
  EXPECT_EQ(GeneralUtils::formatTimestamp(zero), "1970-01-01 08:00:01");  // Asia/Shanghai
  install("Binance", "UTC", "dd_mm_yyyy");
  EXPECT_EQ(GeneralUtils::formatTimestamp(zero), "01/01/1970 00:00:01");
  EXPECT_EQ(GeneralUtils::formatTimestamp(zero, "HH:mm"), "00:00");
}

TEST_F(GeneralUtilsTest, GetIntervalName) {
  for (const char* source : {"Binance", "ByBit", "OKX", "Bitget", "HTX"}) {
    install(QString::fromLatin1(source));
    EXPECT_EQ(GeneralUtils::getIntervalName("1m"), "M1") << source;
    EXPECT_EQ(GeneralUtils::getIntervalName("4h"), "H4") << source;
    EXPECT_EQ(GeneralUtils::getIntervalName("1M"), "1M") << source;
    EXPECT_EQ(GeneralUtils::getIntervalName("7m"), "7m") << source;
  }
  // No normalisation here: a data source that names no row exactly.
  install("binance");
  EXPECT_EQ(GeneralUtils::getIntervalName("1m"), "1m");
  UtilityServiceBridge::reset();
  EXPECT_EQ(GeneralUtils::getIntervalName("1w"), "W1");
}

}  // namespace
}  // namespace kw
