#include "exchanges/bitget/futures/bitget_futures_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/spot/bitget_order_numbers.h"
#include "foundation/json_reader.h"
#include "support/fixtures.h"
#include "support/scoped_machine_zone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

Value rowOf(const char* variant, qsizetype index) {
  const Value data = test::fixture(QStringLiteral("bitget"), QStringLiteral("futures_rows"), QString::fromLatin1(variant))
                         .value(QStringLiteral("data"));
  const Value list = data.isList() ? data : data.value(QStringLiteral("entrustedList"));
  return list.at(index);
}

// Each key of `expected` as the row holds it; numbers within 1e-9.
void expectFields(const Value& row, const Value& expected, const std::string& label) {
  for (const auto& [key, want] : expected.asMap()) {
    const Value have = row.value(key);
    if (want.isNumber()) {
      EXPECT_TRUE(have.isNumber()) << label << " " << key.toStdString();
      EXPECT_NEAR(have.toDouble(), want.toDouble(), 1e-9) << label << " " << key.toStdString();
    } else {
      EXPECT_EQ(value_readers::valueText(have), value_readers::valueText(want)) << label << " " << key.toStdString();
    }
  }
}

QString t(const char* key) { return tr(QString::fromLatin1(key)); }

TEST(BitgetFuturesRows, OrderAndPlanRowsOfTheDocumentedLists) {
  const test::ScopedMachineZone zone("Asia/Shanghai");  // zone-less date texts read as local time
  struct Case {
    const char* variant;
    qsizetype index;
    bool plan;
    const char* expected;
    const char* typeLabel;
    const char* statusLabel;
  };
  const Case cases[] = {
      {"orders_pending", 0, false,
       R"({"symbol":"BTCUSDT","productType":"USDT-FUTURES","side":"BUY","positionSide":"LONG","holdSide":"",
           "tradeSide":"open","type":"LIMIT","reduceOnly":false,"price":30000,"avgPrice":30000,"qty":0.002,
           "executedQty":0.001,"quoteExecutedQty":30,"quoteQty":60,"takeProfitPrice":32000,"stopLossPrice":0,
           "status":"PARTIALLY_FILLED","openTime":1695806875837,"orderId":"1080393366564659201",
           "clientOrderId":"kw1_7","timeInForce":"gtc","leverage":20,"marginType":"CROSSED","margin":0,
           "isPlan":false,"isAlgo":false})",
       "limit_entrust_label", "partially_filled_label"},
      // One-way reduce-only market sell: the closed side is inferred, no price shows "--".
      {"orders_pending", 1, false,
       R"({"side":"SELL","positionSide":"LONG","tradeSide":"sell_single","reduceOnly":true,"price":0,
           "avgPrice":"--","quoteQty":0,"status":"LIVE","marginType":"ISOLATED","clientOrderId":""})",
       "market_entrust_label", "new_label"},
      // A normal plan order keeps its plan label and opens.
      {"plan_pending", 0, true,
       R"({"planType":"normal_plan","rawPlanType":"normal_plan","reduceOnly":false,"stopPrice":28000,
           "takeProfitPrice":0,"stopLossPrice":0,"status":"LIVE","isPlan":true,"isAlgo":true})",
       "plan_market_label", "new_label"},
      {"plan_pending", 1, true,
       R"({"planType":"pos_profit","reduceOnly":true,"takeProfitPrice":30000,"stopLossPrice":0,
           "positionSide":"LONG"})",
       "take_profit_market_label", "new_label"},
      // Its order source names a stop: the trigger is the stop-loss.
      {"plan_pending", 2, true,
       R"({"reduceOnly":true,"takeProfitPrice":0,"stopLossPrice":100,"price":99,"openTime":1704135845000})",
       "plan_limit_label", "new_label"},
  };
  for (const Case& c : cases) {
    const Value row = bitget::mapFuturesOrder(rowOf(c.variant, c.index), c.plan, QStringLiteral("usdt-futures"));
    const std::string label = std::string(c.variant) + "/" + std::to_string(c.index);
    EXPECT_EQ(row.size(), 37) << label;
    expectFields(row, jsonValue(c.expected), label);
    EXPECT_EQ(row.value(QStringLiteral("typeLabel")).toString(), t(c.typeLabel)) << label;
    EXPECT_EQ(row.value(QStringLiteral("statusLabel")).toString(), t(c.statusLabel)) << label;
  }
}

TEST(BitgetFuturesRows, PositionRowsCarryTheExchangesMarginAndMarginRatio) {
  const Value longRow = bitget::mapFuturesPosition(rowOf("positions", 0), QStringLiteral("USDT-FUTURES"));
  EXPECT_EQ(longRow.size(), 22);
  expectFields(longRow, jsonValue(R"({"symbol":"BTCUSDT","productType":"USDT-FUTURES","side":"BUY",
      "positionSide":"LONG","qty":0.001,"openAvgPrice":37355.5,"closePrice":25176,"currentPrice":37362.5,
      "unrealizedPnl":0.007,"margin":3.73555,"marginRatio":0.29,"maintMargin":0.149450,"leverage":20,
      "notional":37.3625,"marginType":"CROSS","takeProfitPrice":0,"stopLossPrice":39000,
      "openTime":1700807507275,"time":1700807507999})"),
               "long");
  EXPECT_NEAR(longRow.value(QStringLiteral("pnlRatio")).toDouble(), 0.007 / 3.73555 * 100, 1e-9);

  // No reported margin and no leverage: no margin; no reported ratio: 0.
  const Value shortRow = bitget::mapFuturesPosition(rowOf("positions", 1));
  expectFields(shortRow, jsonValue(R"({"side":"SELL","positionSide":"SHORT","qty":2,"margin":0,"marginRatio":0,
      "pnlRatio":0,"marginType":"ISOLATED","takeProfitPrice":1800,"productType":""})"),
               "short");
}

TEST(BitgetFuturesRows, APushedPositionKeepsWhatItLacksFromTheHeldRow) {
  const Value held = jsonValue(R"({"symbol":"BTCUSDT","productType":"USDT-FUTURES","takeProfitPrice":35000,
      "stopLossPrice":30000,"openTime":111,"time":222,"note":"kept"})");
  const Value pushed = jsonValue(R"({"instId":"BTCUSDT","holdSide":"long","total":"0.003","markPrice":"100",
      "stopLoss":"31000","uTime":"333"})");
  const Value merged = bitget::mapFuturesPositionFromWs(pushed, &held, QString());
  expectFields(merged, jsonValue(R"({"qty":0.003,"takeProfitPrice":35000,"stopLossPrice":31000,"openTime":111,
      "time":333,"productType":"USDT-FUTURES","note":"kept"})"),
               "merged");
  EXPECT_EQ(bitget::mapFuturesPositionFromWs(pushed, nullptr, QString()).value(QStringLiteral("openTime")).toInt(), 0);
}

// Plain decimal texts are read at once; over the texts of the documented
// rows and every one-character change of them, the value is the one the
// general rule gives (trimmed, "," and "%" dropped, QString::toDouble, else
// the first number inside).
TEST(BitgetFuturesRows, PlainDecimalsReadAsTheGeneralRuleReadsThem) {
  const auto generalRule = [](const QString& given) {
    QString text = given.trimmed();
    if (text.isEmpty()) return 0.0;
    text.remove(u',').remove(u'%');
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    return ok ? parsed : value_readers::parseNumeric(Value(text)).value_or(0);
  };
  QStringList texts = {QStringLiteral("37000.25"),
                       QStringLiteral("-0.0224"),
                       QStringLiteral("0.001"),
                       QStringLiteral("123456789012345"),
                       QStringLiteral("1234567890.12345"),
                       QStringLiteral(".5"),
                       QStringLiteral("5."),
                       QStringLiteral("-0"),
                       QStringLiteral("007.50")};
  for (const char* variant : {"orders_pending", "plan_pending", "positions"}) {
    const Value data =
        test::fixture(QStringLiteral("bitget"), QStringLiteral("futures_rows"), QString::fromLatin1(variant))
            .value(QStringLiteral("data"));
    const Value list = data.isList() ? data : data.value(QStringLiteral("entrustedList"));
    for (const Value& row : list.asList())
      for (const auto& [key, value] : row.asMap())
        if (value.isString()) texts << value.stringRef();
  }
  const QString changes = QStringLiteral("0.-+e ,%x9");
  int compared = 0;
  for (const QString& text : texts) {
    QStringList variants{text};
    for (qsizetype i = 0; i <= text.size(); ++i) {
      if (i < text.size()) variants << QString(text).remove(i, 1);
      for (const QChar c : changes) {
        variants << QString(text).insert(i, c);
        if (i < text.size()) variants << QString(text).replace(i, 1, c);
      }
    }
    for (const QString& v : variants) {
      const double want = generalRule(v);
      const double have = bitget::toDouble(Value(v));
      EXPECT_TRUE(have == want && std::signbit(have) == std::signbit(want)) << v.toStdString();
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
}

TEST(BitgetFuturesRows, LenientReaders) {
  const test::ScopedMachineZone zone("Asia/Shanghai");
  struct Number {
    const char* json;
    double asDouble;
    qint64 asInt;
  };
  const Number numbers[] = {
      {R"("1,234.5")", 1234.5, 0},     {R"("12.5%")", 12.5, 0}, {R"("3.2 USDT")", 3.2, 0},
      {R"("abc")", 0, 0},              {R"(12.9)", 12.9, 12},    {R"("12.9")", 12.9, 12},
      {R"("-5.5")", -5.5, 0},          {R"("-5")", -5, -5},      {R"(true)", 0, 0},
      {R"("2024-01-02 03:04:05")", 2024, 1704135845000},
      // The shortest date-time, one with a zone, and a date alone.
      {R"("2024-01-02 03:04")", 2024, 1704135840000},
      {R"("2024-01-02T03:04Z")", 2024, 1704164640000},
      {R"("2024-01-02")", 2024, 0},
      // Beyond an integer's range: no integer.
      {R"("1.69522e87")", 1.69522e87, 0},      {R"(1e300)", 1e300, 0},
  };
  EXPECT_EQ(bitget::readInt(jsonValue("1e300")), std::nullopt);
  EXPECT_EQ(bitget::readInt(jsonValue("4.0")), 4);
  for (const Number& n : numbers) {
    EXPECT_DOUBLE_EQ(bitget::toDouble(jsonValue(n.json)), n.asDouble) << n.json;
    EXPECT_EQ(bitget::toInt(jsonValue(n.json)), n.asInt) << n.json;
  }
  const std::pair<const char*, const char*> plans[] = {{" TP ", "profit_plan"}, {"ptp", "pos_profit"},
                                                       {"psl", "pos_loss"},     {"mtpsl", "moving_plan"},
                                                       {"Normal_Plan", "normal_plan"}, {"", ""}};
  for (const auto& [in, out] : plans) EXPECT_EQ(bitget::normalizePlanType(QString::fromLatin1(in)), QLatin1String(out));
  EXPECT_EQ(bitget::resolvePositionKey(Value("long"), Value(), QStringLiteral("btcusdt")), QStringLiteral("BTCUSDT|BUY"));
  EXPECT_EQ(bitget::resolvePositionKey(Value("net"), Value("sell"), QStringLiteral("BTCUSDT")),
            QStringLiteral("BTCUSDT|SELL"));
  EXPECT_EQ(bitget::resolvePositionProductType(jsonValue(R"({"symbol":"ETHUSDC"})")), QStringLiteral("USDC-FUTURES"));
  EXPECT_TRUE(bitget::toBitgetBool(Value("YES")));
  EXPECT_FALSE(bitget::toBitgetBool(Value(" true")));
}

}  // namespace
}  // namespace kw
