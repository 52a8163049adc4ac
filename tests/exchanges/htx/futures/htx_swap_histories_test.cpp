#include "exchanges/htx/futures/htx_swap_histories.h"

#include "exchanges/htx/htx_service.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "services/settings/config_service.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;
using test::HtxImitation;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

TEST(HtxSwapHistoryRules, ContractCodesOfTheChartAndTheTabs) {
  const std::vector<Value> chart{jsonValue(R"({"symbol":"BTCUSDT","mode":"USDT"})"),
                                 jsonValue(R"({"symbol":"ETHUSDT","mode":"COIN"})"),
                                 jsonValue(R"({"symbol":"BTCUSD","mode":"COIN"})"),
                                 jsonValue(R"({"symbol":"btcusdt"})"), jsonValue(R"({"symbol":" "})")};
  EXPECT_EQ(htx::chartContractCodes(chart).codes(), (QStringList{"BTC-USDT", "ETH-USDT"}));
  EXPECT_EQ(htx::queryContractCodes(chart, {"USDT", " ", "USDC"}).codes(),
            (QStringList{"BTC-USDT", "ETH-USDT", "-USDT", "-USDC"}));
  htx::ContractCodes live;
  htx::addLiveCacheCodes(live, {jsonValue(R"({"platform":"HTX","symbol":"XRP-USDT"})"),
                                jsonValue(R"({"platform":"OKX","symbol":"SOL-USDT"})"), jsonValue(R"({"symbol":"DOGEUSDT"})")});
  EXPECT_EQ(live.codes(), (QStringList{"XRP-USDT", "DOGE-USDT"}));
  EXPECT_EQ(htx::triggerHistoryPaths(), (QStringList{"/linear-swap-api/v1/swap_cross_trigger_hisorders",
                                                      "/linear-swap-api/v1/swap_trigger_hisorders"}));
  EXPECT_EQ(htx::tpSlHistoryPaths(), (QStringList{"/linear-swap-api/v1/swap_cross_tpsl_hisorders",
                                                   "/linear-swap-api/v1/swap_tpsl_hisorders"}));
}

TEST(HtxSwapHistoryRules, ClosingFillsBecomeClosedPositionRows) {
  struct Case {
    const char* name;
    const char* fill;
    double contractSize;
    std::vector<std::pair<const char*, Value>> expected;
  };
  const Case cases[] = {
      {"a closing sell closes a long",
       R"({"contract_code":"BTC-USDT","direction":"sell","offset":"close","trade_volume":10,"trade_price":50000,"trade_turnover":500,"margin_asset":"USDT"})",
       0.001,
       {{"positionSide", Value("LONG")}, {"side", Value("BUY")}, {"qty", Value(500.0)}, {"quantityUnit", Value("quote")},
        {"baseAsset", Value("USDT")}, {"baseQty", Value(0.01)}, {"contractQty", Value(10.0)},
        {"openAvgPrice", Value(50000.0)}, {"closePrice", Value(50000.0)}}},
      {"without turnover or size: contracts in base units",
       R"({"contract_code":"BTC-USDT","direction":"buy","offset":"close","trade_volume":10,"trade_price":50000})", 0,
       {{"positionSide", Value("SHORT")}, {"side", Value("SELL")}, {"baseQty", Value(0.0)}, {"quoteQty", Value(0.0)},
        {"qty", Value(10.0)}, {"quantityUnit", Value("base")}, {"baseAsset", Value("BTC")}}},
      {"margin from the leverage",
       R"({"contract_code":"BTC-USDT","offset":"close","direction":"sell","real_profit":-5,"lever_rate":10,"trade_turnover":500,"trade_volume":1,"trade_price":1})",
       0, {{"margin", Value(50.0)}, {"pnlRatio", Value(-10.0)}, {"realizedPnl", Value(-5.0)}}},
      {"a rate as a fraction",
       R"({"contract_code":"BTC-USDT","offset":"close","direction":"sell","profit_rate":0.25,"real_profit":1})", 0,
       {{"pnlRatio", Value(25.0)}}},
      {"a rate already in percent",
       R"({"contract_code":"BTC-USDT","offset":"close","direction":"sell","profit_rate":25,"real_profit":1})", 0,
       {{"pnlRatio", Value(25.0)}}},
      {"a time in seconds is both times",
       R"({"contract_code":"BTC-USDT","offset":"close","direction":"sell","create_date":1700000000})", 0,
       {{"openTime", Value(qint64(1700000000000))}, {"closeTime", Value(qint64(1700000000000))},
        {"status", Value("CLOSED")}, {"reduceOnly", Value(true)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value row = htx::mapFuturesMatchResult(jsonValue(c.fill), {}, 0, c.contractSize);
    for (const auto& [key, value] : c.expected) EXPECT_EQ(row.value(key), value) << key;
  }
  // The leverage map, then the default.
  const htx::LeverageMap map{{"ETHUSDT", 20}};
  EXPECT_EQ(htx::mapFuturesMatchResult(jsonValue(R"({"contract_code":"eth-usdt","offset":"close"})"), map, 5, 0).value("leverage"),
            Value(20.0));
  EXPECT_EQ(htx::mapFuturesMatchResult(jsonValue(R"({"contract_code":"XRP-USDT","offset":"close"})"), map, 5, 0).value("leverage"),
            Value(5.0));
  // Offsets from the trade type.
  EXPECT_EQ(htx::matchResultOffset(jsonValue(R"({"trade_type":4})")), u"CLOSE");
  EXPECT_EQ(htx::matchResultOffset(jsonValue(R"({"trade_type":1})")), u"OPEN");
  EXPECT_EQ(htx::matchResultOffset(jsonValue(R"({"trade_type":"Close Long"})")), u"CLOSE");
  EXPECT_EQ(htx::normalizeTimestamp(Value(QStringLiteral("1700000000123"))), 1700000000123);
  EXPECT_EQ(htx::historyBaseAsset(QStringLiteral("ethusdc")), u"ETH");
}

// The histories over signed requests, the chart's one contract asked for.
class HtxSwapHistoriesTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    config->futuresChartSymbols().assign({jsonValue(R"({"symbol":"BTCUSDT","mode":"USDT"})")});
  }
  void answer(const QString& path, QList<HttpAnswer> answers) { imitation.answerSigned("POST", path, std::move(answers)); }
  int callsTo(const QString& path) const {
    int n = 0;
    for (const test::HtxSignedCall& call : imitation.signedCalls()) n += call.path == path;
    return n;
  }
  ValueList orders() { return run(service->fetchFuturesOrderHistory(SecretText(kKey), {}, SecretText(kSecret))); }
  ValueList positions() { return run(service->fetchFuturesPositionHistory(SecretText(kKey), {}, SecretText(kSecret))); }
  static constexpr const char* kEmpty = R"({"code":200,"data":[]})";
};

TEST_F(HtxSwapHistoriesTest, OrdersOfEachKindMergedByIdOrdinaryFirst) {
  answer(htx::kCrossHistoryOrdersPath,
         {HttpAnswer::json(kEmpty),
          HttpAnswer::json(R"({"code":200,"data":[{"contract_code":"BTC-USDT","order_id":1,"direction":"buy","offset":"open","status":6}]})")});
  answer(QStringLiteral("/linear-swap-api/v1/swap_cross_trigger_hisorders"),
         {HttpAnswer::json(R"({"status":"ok","data":{"orders":[{"contract_code":"BTC-USDT","order_id":1},{"contract_code":"BTC-USDT","order_id":2,"trigger_price":9}]}})")});
  answer(QStringLiteral("/linear-swap-api/v1/swap_trigger_hisorders"), {HttpAnswer::json(kEmpty)});
  answer(QStringLiteral("/linear-swap-api/v1/swap_cross_tpsl_hisorders"),
         {HttpAnswer::json(R"({"status":"ok","data":{"orders":[{"contract_code":"BTC-USDT","order_id":3,"tpsl_order_type":"tp"}]}})")});
  answer(QStringLiteral("/linear-swap-api/v1/swap_tpsl_hisorders"), {HttpAnswer::json(kEmpty)});
  const ValueList rows = orders();
  QStringList seen;
  for (const Value& row : rows) seen << row.value("orderId").toString() + u':' + QString::number(row.value("htxHistoryTypeTab").toInt());
  // The empty ordinary answer is asked once more; id 1 stays the ordinary row.
  EXPECT_EQ(seen, (QStringList{"1:0", "2:2", "3:1"}));
  EXPECT_EQ(callsTo(htx::kCrossHistoryOrdersPath), 2);
  const QByteArray body = imitation.signedCalls().first().body;
  EXPECT_TRUE(body.contains(R"("contract":"BTC-USDT")")) << body.toStdString();
  EXPECT_TRUE(body.contains(R"("trade_type":0,"type":1,"status":0)")) << body.toStdString();
}

TEST_F(HtxSwapHistoriesTest, AReadWithoutAnAnswerFailsSoTheRowsStay) {
  answer(htx::kCrossHistoryOrdersPath, {HttpAnswer::of(503)});
  EXPECT_THROW(orders(), Error);
  // A refusal lists nothing.
  answer(htx::kCrossHistoryOrdersPath, {HtxImitation::error("1017", "busy")});
  for (const QString& path : htx::triggerHistoryPaths()) answer(path, {HttpAnswer::json(kEmpty)});
  for (const QString& path : htx::tpSlHistoryPaths()) answer(path, {HttpAnswer::json(kEmpty)});
  EXPECT_TRUE(orders().empty());
}

TEST_F(HtxSwapHistoriesTest, ClosedPositionsAreTheClosingFillsOfTwoDays) {
  answer(htx::kCrossAccountInfoPath,
         {HttpAnswer::json(R"({"status":"ok","data":[{"contract_detail":[{"contract_code":"BTC-USDT","lever_rate":20}]}]})")});
  answer(htx::kCrossMatchResultsPath,
         {HttpAnswer::json(R"({"code":200,"data":{"trades":[
            {"contract_code":"BTC-USDT","direction":"sell","offset":"close","trade_volume":2,"trade_price":100,"trade_turnover":0.2,"real_profit":1},
            {"contract_code":"BTC-USDT","direction":"buy","offset":"open","trade_volume":2,"trade_price":90}]}})")});
  const ValueList rows = positions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value("positionSide"), Value("LONG"));
  EXPECT_EQ(rows[0].value("leverage"), Value(20.0));
  const QByteArray body = imitation.signedCalls().last().body;
  EXPECT_TRUE(body.contains(R"("direct":"prev")")) << body.toStdString();
  // Without chart symbols nothing is asked.
  config->futuresChartSymbols().assign({});
  const qsizetype before = imitation.signedCalls().size();
  EXPECT_TRUE(positions().empty());
  EXPECT_EQ(imitation.signedCalls().size(), before);
  // A fills read without an answer fails.
  config->futuresChartSymbols().assign({jsonValue(R"({"symbol":"BTCUSDT","mode":"USDT"})")});
  answer(htx::kCrossMatchResultsPath, {HttpAnswer::of(502)});
  EXPECT_THROW(positions(), Error);
  const QString lines = printed.joined();
  EXPECT_FALSE(lines.contains(QLatin1String(kKey)));
  EXPECT_FALSE(lines.contains(u"Signature"));
}

}  // namespace
}  // namespace kw
