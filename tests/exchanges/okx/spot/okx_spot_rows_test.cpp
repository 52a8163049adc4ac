#include "exchanges/okx/spot/okx_spot_rows.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_row_expectations.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

// The REST spot rows over tests/support/fixtures/okx/
// http_get_trade_spot_orders.json: spot orders, algo orders and fills in
// the form of OKX's Trade "Get order List", Algo Trading "Get algo order
// list" and Trade "Get transaction details (last 3 months)" pages; its
// "fill_doc_example" is that last page's response example.
namespace kw {
namespace {

using test::RowKeys;

Value item(const char* variant) {
  return test::fixture(QStringLiteral("okx"), QStringLiteral("http_get_trade_spot_orders"), QString::fromLatin1(variant));
}
Value label(const char* key) { return Value(tr(QString::fromLatin1(key))); }
Value text(const char* s) { return Value(QString::fromLatin1(s)); }

TEST(OkxSpotRowsTest, OrderRows) {
  const struct {
    const char* name;
    const char* variant;
    bool algo;
    std::optional<int> tab;
    RowKeys keys;
  } cases[] = {
      {"limit sell",
       "limit_sell",
       false,
       std::nullopt,
       {{{"symbol", text("ETH-USDT")},
         {"side", text("SELL")},
         {"type", text("LIMIT")},
         {"typeLabel", label("limit_label")},
         {"baseQty", 2.0},
         {"inputQuantity", 2.0},
         {"quoteQty", 20.0},
         {"quoteExecutedQty", 0.0},
         {"quantityUnit", text("base")},
         {"status", text("LIVE")},
         {"statusLabel", label("new_label")},
         {"time", Value(qint64(1700000001000))},
         {"orderId", text("9101")},
         {"clientOrderId", text("kws1")},
         {"groupKey", text("kws1")},
         {"isPlan", false}},
        {"okxHistoryTypeTab", "isTpSl"}}},
      // No price, the trade quote the symbol's quote: sized in USDT.
      {"market buy in quote",
       "market_buy_quote",
       false,
       std::nullopt,
       {{{"quantityUnit", text("quote")},
         {"tgtCcy", text("quote_ccy")},
         {"qty", 100.0},
         {"inputQuantity", 100.0},
         {"baseQty", 0.0},
         {"quoteQty", 100.0},
         {"typeLabel", label("market_label")}},
        {"groupKey"}}},
      {"filled without an average",
       "filled_without_avg",
       false,
       0,
       {{{"avgPrice", 25.0}, {"avgPx", 25.0}, {"entryPrice", 25.0}, {"quoteExecutedQty", 50.0},
         {"statusLabel", label("fully_filled_label")}, {"okxHistoryTypeTab", 0},
         {"time", Value(qint64(1700000000000))}},
        {"isTpSl"}}},
      // The first leg gives the take-profit, the second the stop-loss.
      {"attached legs",
       "limit_with_legs",
       false,
       std::nullopt,
       {{{"takeProfitPrice", 120.0},
         {"stopLossPrice", 80.0},
         {"triggerPrice", 120.0},
         {"groupKey", text("kwleg1")},
         {"typeLabel", label("limit_label")}},
        {}}},
      {"conditional algo order",
       "algo_conditional",
       true,
       1,
       {{{"orderId", text("8801")},
         {"algoId", text("8801")},
         {"clientOrderId", text("kwalgo-88.01")},
         {"groupKey", text("kwalgo8801")},
         {"clientAlgoId", text("kwalgo-88.01")},
         {"isAlgo", true},
         {"planType", text("conditional")},
         {"triggerPrice", 28000.0},
         {"takeProfitPrice", 33000.0},
         {"typeLabel", label("market_take_profit_stop_loss_label")},
         {"okxHistoryTypeTab", 1},
         {"isTpSl", true}},
        {}}},
      {"trigger algo order",
       "algo_trigger",
       true,
       2,
       {{{"triggerPrice", 25000.0}, {"explicitTriggerPrice", 25000.0}, {"typeLabel", label("conditional_market_order_label")},
         {"okxHistoryTypeTab", 2}, {"time", Value(qint64(1700000002000))}},
        {"isTpSl", "groupKey"}}},
  };
  for (const auto& c : cases) {
    const Value row = okx::mapOkxSpotOrder(item(c.variant), c.algo, c.tab, c.tab.has_value());
    test::expectRowKeys(row, c.keys, c.name);
  }
}

// The fee as OKX signs it, as the pushed fills carry it.
TEST(OkxSpotRowsTest, FillRows) {
  test::expectRowKeys(okx::mapOkxSpotTrade(item("fill_doc_example")),
                      {{{"symbol", text("BTC-USDT")},
                        {"side", text("BUY")},
                        {"price", 51858.0},
                        {"qty", 0.00192834},
                        {"quoteQty", 0.00192834 * 51858},
                        {"fee", -0.00000192834},
                        {"feeAsset", text("BTC")},
                        {"time", Value(qint64(1708587373361))},
                        {"orderId", text("680800019749904384")},
                        {"tradeId", text("744876980")}},
                       {"typeLabel"}},
                      "documented fill");
  test::expectRowKeys(okx::mapOkxSpotTrade(item("fill_without_fee_or_trade_id")),
                      {{{"fee", 0.0}, {"feeAsset", text("")}, {"tradeId", text("5501")}, {"quoteQty", 20.0},
                        {"typeLabel", label("limit_label")}},
                       {}},
                      "no fee, no trade id");
}

TEST(OkxSpotRowsTest, KeysSymbolsAndLabels) {
  const struct {
    const char* symbol;
    const char* quote;  // nullptr: none
  } symbols[] = {{"BTC-USDT", "USDT"}, {"ETHBTC", "BTC"}, {"btc-usdc", "USDC"}, {"USDT", nullptr}, {"", nullptr},
                 {"SOL-EUR", nullptr}};
  for (const auto& s : symbols) {
    const std::optional<QString> quote = okx::splitOkxSpotOrderSymbol(QString::fromLatin1(s.symbol));
    EXPECT_EQ(quote, s.quote ? std::optional<QString>(QString::fromLatin1(s.quote)) : std::nullopt) << s.symbol;
  }
  const QString longId = QStringLiteral("a-") + QString(40, u'7') + QStringLiteral("xyz");
  const struct {
    Value raw;
    const char* key;
  } groups[] = {
      {Value::object({{"algoClOrdId", longId}}), "77777777777777777777777777777xyz"},
      {Value::object({{"algoClOrdId", "--"}, {"clOrdId", "kw_1"}}), "kw1"},
      {Value::object({{"attachAlgoOrds", ValueList{Value::object({{"attachAlgoClOrdId", " l-2 "}})}}}), "l2"},
      {Value::object({{"algoClOrdId", "..."}}), ""},
  };
  for (const auto& g : groups) EXPECT_EQ(okx::resolveOkxSpotAlgoGroupKey(g.raw), QString::fromLatin1(g.key)) << g.key;
  const struct {
    Value row;
    const char* key;
  } keys[] = {
      {Value::object({{"algoId", "1"}, {"orderId", "2"}}), "algo:1"},
      {Value::object({{"algoId", " "}, {"orderId", "2"}, {"clientOrderId", "c"}}), "ord:2"},
      {Value::object({{"clientOrderId", "c"}}), "cl:c"},
      {Value::object({{"symbol", "BTC-USDT"}}), ""},
  };
  for (const auto& k : keys) EXPECT_EQ(okx::okxSpotOrderUniqueKey(k.row), QString::fromLatin1(k.key)) << k.key;
  const struct {
    const char* status;
    const char* key;
  } statuses[] = {{"partially_filled", "partially_filled_label"}, {"filled", "fully_filled_label"},
                  {"mmp_canceled", "canceled_label"},          {"order_failed", "failed_status_label"},
                  {"rejected", "rejected_label"},              {"live", "new_label"}};
  for (const auto& s : statuses)
    EXPECT_EQ(okx::resolveOkxSpotStatusLabel(QString::fromLatin1(s.status)), tr(QString::fromLatin1(s.key))) << s.status;
}

}  // namespace
}  // namespace kw
