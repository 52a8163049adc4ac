#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "common/values/app_constants.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/spot/htx_spot_ws_rows.h"
#include "foundation/json_reader.h"
#include "services/order/order_lists_fixture.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <optional>

// Recorded spot user-socket pushes (tests/support/fixtures/htx/
// ws_spot_user_pushes.json, in the shapes of HTX's "orders#${symbol}",
// "trade.clearing#${symbol}#${mode}" and "accounts.update#${mode}" pages)
// written into the real order service's lists.
namespace kw {
namespace {

using test::row;

const QString kAccount = QStringLiteral("id:1");

Value json(const char* text) { return json::parse(QByteArrayView(text)).value; }

class HtxSpotUserEventsTest : public test::OrderListsFixture {
 protected:
  HtxSpotUserEventsTest() {
    AppConstants::apiAccount().assign({row({{"id", 1}, {"platform", "HTX"}, {"name", "main"}})});
  }
  ~HtxSpotUserEventsTest() override { AppConstants::apiAccount().clear(); }

  void push(const char* variant) {
    htx.handleSpotUserWsEvent(
        kAccount, service,
        test::fixture(QStringLiteral("htx"), QStringLiteral("ws_spot_user_pushes"), QString::fromLatin1(variant)));
    settle();
  }
  // The account's rows of a list, one key each, sorted.
  static QStringList ids(const ObservableList<Value>& list, const char* key = "orderId") {
    QStringList out;
    for (const Value& r : list.items())
      if (r.value("accountKey").toString() == kAccount) out.append(value_readers::valueText(r.value(QLatin1String(key))));
    out.sort();
    return out;
  }
  static Value only(const ObservableList<Value>& list, const char* key, const char* id) {
    for (const Value& r : list.items())
      if (value_readers::valueText(r.value(QLatin1String(key))) == QLatin1String(id)) return r;
    ADD_FAILURE() << "no row " << id;
    return Value::map();
  }

  HtxService htx;
};

// Each step starts from the rows the previous one left.
TEST_F(HtxSpotUserEventsTest, PushesMoveOrdersBetweenOpenAndHistoryAndAddEachFillOnce) {
  const struct {
    const char* variant;
    QStringList open, history, trades;
  } steps[] = {
      {"order_created", {"27163533"}, {}, {}},
      {"accounts_update", {"27163533"}, {}, {}},
      {"sub_ack", {"27163533"}, {}, {}},
      {"empty_data", {"27163533"}, {}, {}},
      {"order_partially_filled", {"27163533"}, {}, {"301"}},
      // The same fill told by the trade-clearing channel stays one trade;
      // the order's next fill is a trade of its own.
      {"clearing_same_fill", {"27163533"}, {}, {"301"}},
      {"clearing_second_fill", {"27163533"}, {}, {"301", "302"}},
      {"order_canceled", {}, {"27163533"}, {"301", "302"}},
  };
  for (const auto& step : steps) {
    push(step.variant);
    EXPECT_EQ(ids(service.spotOpenOrders), step.open) << step.variant;
    EXPECT_EQ(ids(service.spotHistoryOrders), step.history) << step.variant;
    EXPECT_EQ(ids(service.spotHistoryTrades, "tradeId"), step.trades) << step.variant;
  }
  const Value order = only(service.spotHistoryOrders, "orderId", "27163533");
  EXPECT_EQ(order.value("status"), Value("CANCELED"));
  EXPECT_EQ(order.value("statusLabel"), Value(tr("canceled_label")));
  EXPECT_EQ(order.value("type"), Value("SELL-LIMIT"));
  EXPECT_EQ(order.value("side"), Value("SELL"));
  EXPECT_EQ(order.value("price"), Value(77.0));
  EXPECT_EQ(order.value("qty"), Value(2.0));
  EXPECT_EQ(order.value("executedQty"), Value(0.75)) << "its size less what remained";
  EXPECT_EQ(order.value("platform"), Value("HTX"));
  const Value fill = only(service.spotHistoryTrades, "tradeId", "302");
  EXPECT_EQ(fill.value("side"), Value("SELL"));
  EXPECT_EQ(fill.value("qty"), Value(0.25));
  EXPECT_EQ(fill.value("quoteQty"), Value(2.5));
  EXPECT_EQ(fill.value("feeAsset"), Value("usdt"));
  EXPECT_EQ(fill.value("accountKey"), Value(kAccount));
}

// The lists show what the pushes say the order has filled, and a push that
// does not say keeps the figure shown.
TEST_F(HtxSpotUserEventsTest, TheListsShowTheFilledQuantityThePushesTell) {
  const struct {
    const char* variant;
    bool open;
    double filled;
  } steps[] = {
      {"stepwise_created", true, 0},
      {"stepwise_first_fill", true, 0.4},
      {"stepwise_second_fill", true, 0.6},
      {"stepwise_canceled_untold", false, 0.6},
  };
  for (const auto& step : steps) {
    push(step.variant);
    const Value order = only(step.open ? service.spotOpenOrders : service.spotHistoryOrders, "orderId", "27163540");
    EXPECT_EQ(order.value("executedQty"), Value(step.filled)) << step.variant;
    EXPECT_EQ(order.value("filledQty"), Value(step.filled)) << step.variant;
  }
  EXPECT_TRUE(ids(service.spotOpenOrders).isEmpty());
  EXPECT_EQ(ids(service.spotHistoryTrades, "tradeId"), (QStringList{"310", "311"}));
}

TEST(HtxSpotWsRows, TheFilledQuantityOfAPushedOrder) {
  const struct {
    const char* record;
    std::optional<double> filled;  // none: the row does not say
    double quoteFilled;
  } cases[] = {
      {R"({"eventType":"creation","type":"buy-limit","orderSize":"2","orderStatus":"submitted"})", 0.0, 0},
      {R"({"eventType":"trade","type":"sell-limit","orderSize":"2","remainAmt":"0.5","execAmt":"1.5"})", 1.5, 0},
      {R"({"eventType":"cancellation","type":"sell-limit","orderSize":"2","remainAmt":"1.25"})", 0.75, 0},
      {R"({"eventType":"cancellation","type":"sell-limit","orderSize":"2"})", std::nullopt, 0},
      // A market buy counts what it spent and what is left in the quote asset.
      {R"({"eventType":"trade","type":"buy-market","orderValue":"100","remainAmt":"60","execAmt":"40"})", std::nullopt,
       40},
      {R"({"order-id":5,"type":"buy-market","filled-amount":"0.002","field-cash-amount":"40"})", 0.002, 40},
  };
  for (const auto& c : cases) {
    const Value row = htx::mapSpotOrderFromWs(json(c.record));
    if (c.filled) {
      EXPECT_EQ(row.value("executedQty"), Value(*c.filled)) << c.record;
      EXPECT_EQ(row.value("filledQty"), Value(*c.filled)) << c.record;
    } else {
      EXPECT_FALSE(row.contains(QStringLiteral("executedQty"))) << c.record;
      EXPECT_FALSE(row.contains(QStringLiteral("filledQty"))) << c.record;
    }
    EXPECT_EQ(row.value("quoteExecutedQty"), Value(c.quoteFilled)) << c.record;
  }
}

TEST(HtxSpotWsRows, RecordsAndTheirRows) {
  struct Case {
    const char* record;
    const char* type;
    const char* side;
    const char* status;
    const char* statusLabel;  // a translation key, or the text itself
    bool open;
    const char* typeLabel;
  };
  const Case cases[] = {
      {R"({"orderId":1,"orderStatus":"submitted","type":"buy-limit","orderPrice":"10","orderSize":"2"})", "BUY-LIMIT",
       "BUY", "SUBMITTED", "unfilled_label", true, "limit_label"},
      {R"({"orderStatus":"partial-filled","type":"buy-limit"})", "BUY-LIMIT", "BUY", "PARTIAL_FILLED",
       "partially_filled_label", true, "limit_label"},
      {R"({"orderStatus":"partial-canceled"})", "", "", "PARTIAL_CANCELED", "PARTIAL_CANCELED", false, "market_label"},
      {R"({"side":"sell","price":"0"})", "SELL_MARKET", "SELL", "", "", false, "market_label"},
      {R"({"orderSide":"buy","orderPrice":"5","orderStatus":"filled"})", "BUY_LIMIT", "BUY", "FILLED", "filled_label",
       false, "limit_label"},
      {R"({"type":"sell-stop-limit","stopPrice":"9","status":"untriggered"})", "SELL-STOP-LIMIT", "SELL",
       "UNTRIGGERED", "waiting_trigger_label", true, "conditional_limit_order_label"},
      {R"({"type":"buy-market","triggerPrice":"9","state":"triggered"})", "BUY-MARKET", "BUY", "TRIGGERED",
       "triggered_label", true, "conditional_market_order_label"},
  };
  for (const Case& c : cases) {
    const Value row = htx::mapSpotOrderFromWs(json(c.record));
    EXPECT_EQ(row.value("type"), Value(c.type)) << c.record;
    EXPECT_EQ(row.value("side"), Value(c.side)) << c.record;
    EXPECT_EQ(row.value("status"), Value(c.status)) << c.record;
    const QString label = QString::fromLatin1(c.statusLabel);
    EXPECT_EQ(row.value("statusLabel"), Value(label.endsWith(u"_label") ? tr(label) : label)) << c.record;
    EXPECT_EQ(htx::isActiveSpotWsStatus(c.status), c.open) << c.record;
    EXPECT_EQ(row.value("typeLabel"), Value(tr(QString::fromLatin1(c.typeLabel)))) << c.record;
  }

  // A trade-clearing record with no type and no price: a sell at market.
  const Value fill = htx::mapSpotTradeFromWs(json(R"({"orderSide":"sell","tradeVolume":"1","match-id":7})"));
  EXPECT_EQ(fill.value("side"), Value("SELL"));
  EXPECT_EQ(fill.value("type"), Value("SELL_MARKET"));
  EXPECT_EQ(fill.value("qty"), Value(1.0));
  EXPECT_EQ(fill.value("tradeId"), Value(7));
  EXPECT_EQ(fill.value("feeAsset"), Value(""));

  const struct {
    const char* message;
    size_t records;
  } lists[] = {
      {R"({"ch":"orders#btcusdt","data":[{"orderId":1},2,{"orderId":3}]})", 2},
      {R"({"ch":"orders#btcusdt","tick":{"list":[{"orderId":1}],"orderId":9}})", 1},
      {R"({"ch":"orders#btcusdt","detail":{"orderId":1}})", 1},
      {R"({"ch":"orders#btcusdt","data":{},"orderId":5})", 1},
      {R"({"ch":"orders#btcusdt","data":{}})", 0},
  };
  for (const auto& l : lists) EXPECT_EQ(htx::extractSpotWsList(json(l.message)).size(), l.records) << l.message;
}

}  // namespace
}  // namespace kw
