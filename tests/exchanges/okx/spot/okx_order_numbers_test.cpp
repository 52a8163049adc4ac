#include "exchanges/okx/spot/okx_order_numbers.h"
#include "exchanges/okx/market/okx_spot_symbols.h"

#include "foundation/json_reader.h"

#include <gtest/gtest.h>

namespace kw::okx {
namespace {

TEST(OkxOrderNumbersTest, PricesAndSizesAreCutToTheStepNeverRaised) {
  struct Case {
    double value, step;
    const char* text;
  };
  for (const Case& c : {Case{65012.37, 0.1, "65012.3"}, Case{0.123456, 0.0001, "0.1234"}, Case{100.7, 5.0, "100"},
                        Case{1.23456789, 1e-7, "1.2345678"}, Case{0.12345, 0.001, "0.123"}, Case{5, 0, "5"},
                        Case{12.0, 1.0, "12"}, Case{0.0057, 0.001, "0.005"}, Case{100.129, 0.01, "100.12"},
                        // 100.12 / 0.01 reads 10011.999... in doubles: still 100.12.
                        Case{100.12, 0.01, "100.12"}, Case{0.3, 0.1, "0.3"}, Case{0.1234, -1, "0.1234"}}) {
    EXPECT_EQ(formatByStep(c.value, c.step), QString::fromLatin1(c.text)) << c.value << " on " << c.step;
  }
  EXPECT_EQ(plainNumberText(5), u"5");
  EXPECT_EQ(plainNumberText(-3), u"-3");
  EXPECT_EQ(plainNumberText(0.1), u"0.1");
  EXPECT_EQ(plainNumberText(1e-7), u"1e-7");
  EXPECT_EQ(stepDecimals(1e-7), 7);
  EXPECT_EQ(stepDecimals(1.0), 1);
}

TEST(OkxOrderNumbersTest, ClientIdsKeepLettersAndDigitsAndTheirStartWhenTooLong) {
  EXPECT_EQ(normalizeClientId(QStringLiteral("my-order_1")), u"myorder1");
  const QString forty = QStringLiteral("abcdefgh") + QString(32, u'7');
  const QString fitted = normalizeClientId(forty);
  EXPECT_EQ(fitted.size(), 32);
  EXPECT_TRUE(fitted.startsWith(QStringLiteral("abcdefgh") + QString(14, u'7'))) << fitted.toStdString();
  EXPECT_EQ(normalizeClientId(QStringLiteral("_-")), u"");
}

TEST(OkxOrderNumbersTest, StepsWholeNumbersAndLongClientIds) {
  EXPECT_EQ(stepDecimals(1.0), 1);
  EXPECT_EQ(stepDecimals(100.0), 1);
  EXPECT_EQ(stepDecimals(0.0001), 4);
  EXPECT_EQ(stepDecimals(1e-8), 8);
  EXPECT_EQ(stepDecimals(1.5e-7), 7);
  EXPECT_EQ(formatByStep(100.07, 0.05), QStringLiteral("100.05"));
  EXPECT_EQ(formatByStep(3, 1), QStringLiteral("3"));
  EXPECT_EQ(formatByStep(0.3, 0.1), QStringLiteral("0.3"));
  EXPECT_EQ(plainNumberText(100.0), QStringLiteral("100"));
  EXPECT_EQ(plainNumberText(0.1234), QStringLiteral("0.1234"));
  EXPECT_EQ(normalizeClientId(QStringLiteral("my-order_1")), QStringLiteral("myorder1"));
  EXPECT_EQ(normalizeClientId(QString(40, u'a') + QStringLiteral("bcd")).size(), 32);
}

TEST(OkxSpotSymbolsTest, InstrumentIds) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{" btcusdt ", "BTC-USDT"}, Case{"btc-usdt", "BTC-USDT"}, Case{"ABC", "ABC"},
                        Case{"ethbtc", "ETH-BTC"}, Case{"USDT", "USDT"}, Case{"okbusdc", "OKB-USDC"}, Case{"", ""}}) {
    EXPECT_EQ(normalizeSpotInstId(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
  }
  EXPECT_EQ(splitSymbol(QStringLiteral("BTCUSD")), (SymbolParts{QStringLiteral("BTC"), QStringLiteral("USD")}));
  EXPECT_FALSE(splitSymbol(QStringLiteral("USDT")));
}

TEST(OkxSpotSymbolsTest, MetaTakesTheFirstSourceEachFigureHas) {
  struct Case {
    const char* row;
    OkxSpotSymbolMeta meta;
  };
  const Case cases[] = {
      {R"({"extra": {"tickSz": "0.1", "lotSz": "0.0001", "minSz": "0.00001", "instIdCode": " 10 "}})",
       {QStringLiteral("10"), 0.1, 0.0001, 0.00001, 0}},
      // Filters in the exchange-neutral form; the extra as JSON text.
      {R"({"extra": "{\"PRICE_FILTER\": {\"tickSize\": \"0.01\"}, \"LOT_SIZE\": {\"stepSize\": \"0.001\"}, \"NOTIONAL\": {\"minNotional\": \"5\"}}", "min_trade": "0.002"})",
       {QString(), 0.01, 0.001, 0.002, 5}},
      // No tick anywhere: the price places give one; negative places none.
      {R"({"price_place": 4, "inst_id_code": "7"})", {QStringLiteral("7"), 0.0001, 0, 0, 0}},
      {R"({"price_place": -1})", {QString(), 0, 0, 0, 0}},
      // A present value that does not read ends the search at 0.
      {R"({"extra": {"tickSz": "x", "tickSize": "0.5"}, "price_place": "2"})", {QString(), 0.01, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(readSpotSymbolMeta(json::parse(QByteArray(c.row)).value), c.meta) << c.row;
}

}  // namespace
}  // namespace kw::okx
