// Moving the take profit or stop loss of a Binance futures order or
// position: which protective order a line stands for, what its replacement
// carries, what happens when the cancel or the placement fails, and legs
// still waiting for their entry order.
#include "exchanges/binance/modify/binance_modify_paths_of.h"
#include "exchanges/binance/futures/binance_futures_entry_tpsl_hold.h"
#include "services/order/modify/order_trade_line_tpsl_fixture.h"

#include "common/i18n/translation.h"

namespace kw {
namespace {

using test::row;

Value protective(std::initializer_list<std::pair<QString, Value>> fields) {
  Value out = row({{"accountKey", "id:1"}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"reduceOnly", true},
                   {"isAlgo", true}, {"qty", 1}});
  for (const auto& [key, value] : fields) out.insert(key, value);
  return out;
}

Value takeProfitOrder(const char* algoId, const char* side, double price,
                      std::initializer_list<std::pair<QString, Value>> extra = {}) {
  Value out = protective({{"algoId", algoId}, {"type", "TAKE_PROFIT_MARKET"}, {"side", side}, {"takeProfitPrice", price}});
  for (const auto& [key, value] : extra) out.insert(key, value);
  return out;
}

Value position(const char* side, std::initializer_list<std::pair<QString, Value>> extra = {}) {
  Value out = row({{"accountKey", "id:1"}, {"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"positionSide", side},
                   {"qty", 2}, {"markPrice", 100}, {"productType", "USDT-FUTURES"}});
  for (const auto& [key, value] : extra) out.insert(key, value);
  return out;
}

QString algoIdOf(const std::optional<Value>& row) { return row ? OrderRows::text(row->value("algoId")) : "none"; }

class BinanceTpSlMoveTest : public test::TpSlMoveFixture {
 protected:
  BinanceModifyPaths& paths() { return test::binancePathsOf(service); }
};

TEST_F(BinanceTpSlMoveTest, TheLineFindsTheProtectiveOrderItStandsFor) {
  const Value longTp = takeProfitOrder("L", "SELL", 110);
  const Value shortTp = takeProfitOrder("S", "BUY", 90);
  const struct {
    const char* name;
    ValueList listed;
    std::optional<Value> position;
    std::optional<Value> seed;
    const char* chosen;
  } cases[] = {
      {"the seed's own ids win over the side filter", {longTp, shortTp}, std::nullopt,
       takeProfitOrder("S", "BUY", 90, {{"positionSide", "LONG"}}), "S"},
      {"the position's take-profit algo id", {longTp, shortTp}, position("LONG", {{"tpAlgoId", "S"}}), std::nullopt, "S"},
      {"hedge mode: a closing sell binds to the long", {shortTp, longTp}, position("LONG"), std::nullopt, "L"},
      {"hedge mode: the short", {longTp, shortTp}, position("SHORT"), std::nullopt, "S"},
      {"no side matches: the unfiltered list", {longTp}, position("SHORT"), std::nullopt, "L"},
      {"near the reference within a millionth",
       {takeProfitOrder("A", "SELL", 110), takeProfitOrder("B", "SELL", 104.99999)},
       position("LONG", {{"takeProfitPrice", 105}}), std::nullopt, "B"},
      {"else the closest", {takeProfitOrder("A", "SELL", 108), takeProfitOrder("B", "SELL", 103)},
       position("LONG", {{"takeProfitPrice", 105}}), std::nullopt, "B"},
      {"a candidate without a price is the farthest",
       {takeProfitOrder("A", "SELL", 0, {{"clientOrderId", "x_tp"}}), takeProfitOrder("B", "SELL", 200)},
       position("LONG", {{"takeProfitPrice", 105}}), std::nullopt, "B"},
      {"no reference: the first", {takeProfitOrder("A", "SELL", 108), takeProfitOrder("B", "SELL", 103)},
       position("LONG"), std::nullopt, "A"},
      {"a stop loss is no take profit",
       {protective({{"algoId", "X"}, {"type", "STOP_MARKET"}, {"side", "SELL"}})}, position("LONG"), std::nullopt,
       "none"},
      {"an order that closes nothing is no candidate", {takeProfitOrder("A", "SELL", 110, {{"reduceOnly", false}})},
       position("LONG"), std::nullopt, "none"},
      {"another account's order", {takeProfitOrder("A", "SELL", 110, {{"accountKey", "id:8"}})}, position("LONG"),
       std::nullopt, "none"},
      {"another exchange's order", {takeProfitOrder("A", "SELL", 110, {{"platform", "OKX"}})}, position("LONG"),
       std::nullopt, "none"},
      {"a member of the seed's group", {},
       std::nullopt, row({{"symbol", "BTCUSDT"}, {"groupedOrders", Value(ValueList{longTp})}}), "L"},
  };
  for (const auto& c : cases) {
    service.futuresOpenOrders.assign(std::vector<Value>(c.listed.begin(), c.listed.end()));
    EXPECT_EQ(algoIdOf(paths().resolveBinanceTpSlSourceOrder("id:1", true, " btcusdt ", c.position, c.seed)),
              QString::fromLatin1(c.chosen))
        << c.name;
  }
}

// The replacement stands beside the old order before it goes, so it takes a
// fresh client id in the old one's form (algo or plain).
TEST_F(BinanceTpSlMoveTest, TheReplacementKeepsTheOldOrdersFormSideAndMode) {
  const QString stamp = QStringLiteral("jv_tpsl_drag_") + QString::number(clock().nowMs());
  const struct {
    const char* name;
    bool isTakeProfit;
    Value listed;
    const char* cancelled;
    const char* clientOrderId;  // the fresh id's suffix, "" for none
    const char* clientAlgoId;   // the same; "+1_sl" for the next stamp
    OrderSide side;
    double quantity;
    const char* positionSide;
    const char* algoType;
  } cases[] = {
      {"an algo stop: a client algo id",
       false,
       protective({{"algoId", "9"}, {"clientAlgoId", "mine_sl"}, {"type", "STOP_MARKET"}, {"side", "SELL"},
                   {"positionSide", "LONG"}, {"baseQty", 1}, {"stopLossPrice", 90}}),
       "9", "", "_sl", OrderSide::sell, 1, "LONG", "STOP_MARKET"},
      {"a plain order: a client order id",
       true,
       protective({{"orderId", "4"}, {"clientOrderId", "mine"}, {"isAlgo", false}, {"type", "TAKE_PROFIT_MARKET"},
                   {"side", "SELL"}, {"baseQty", 0.5}, {"takeProfitPrice", 110}}),
       "4", "_tp", "", OrderSide::sell, 0.5, "LONG", "TAKE_PROFIT_MARKET"},
      {"without any client id",
       false,
       protective({{"orderId", "5"}, {"isAlgo", false}, {"type", "STOP_MARKET"}, {"side", "SELL"}, {"qty", 0},
                   {"stopLossPrice", 90}}),
       "5", "_sl", "", OrderSide::sell, 2, "LONG", "STOP_MARKET"},
      {"an old id of the fresh one's form is not taken again",
       false,
       protective({{"algoId", "6"}, {"clientAlgoId", stamp + "_sl"}, {"type", "STOP_MARKET"}, {"side", "SELL"},
                   {"positionSide", "LONG"}, {"baseQty", 1}, {"stopLossPrice", 90}}),
       "6", "", "+1_sl", OrderSide::sell, 1, "LONG", "STOP_MARKET"},
  };
  for (const auto& c : cases) {
    futures->submits.clear();
    futures->cancels.clear();
    service.futuresOpenOrders.assign({c.listed});
    service.futuresPositions.assign({position("LONG")});
    const OrderResult result = move("id:1", true, false, c.isTakeProfit, c.listed, 95.5);
    ASSERT_TRUE(result.success) << c.name << ": " << messageOf(result).toStdString();
    ASSERT_EQ(futures->cancels.size(), 1u) << c.name;
    const Value& cancelled = futures->cancels.front();
    EXPECT_EQ(OrderRows::firstText(cancelled, {"algoId", "orderId"}), c.cancelled) << c.name;
    EXPECT_EQ(cancelled.value("disableGroupedCancel"), Value(true)) << c.name << ": this order alone";
    EXPECT_EQ(cancelled.value("suppressTradeLineCancelOverride"), Value(true)) << c.name;
    ASSERT_EQ(futures->submits.size(), 1u) << c.name;
    const OrderRequest& sent = futures->submits.front();
    const auto fresh = [&](const char* suffix) -> QString {
      const QString tail = QString::fromLatin1(suffix);
      if (tail.isEmpty()) return {};
      if (tail.startsWith(u'+')) return "jv_tpsl_drag_" + QString::number(clock().nowMs() + 1) + tail.mid(2);
      return stamp + tail;
    };
    EXPECT_EQ(sent.clientOrderId.value_or(QString()), fresh(c.clientOrderId)) << c.name;
    EXPECT_EQ(OrderRows::text(sent.extra.value("clientAlgoId")), fresh(c.clientAlgoId)) << c.name;
    EXPECT_EQ(log.front(), "futures:submit:" + fresh(c.clientOrderId)) << c.name << ": placed before the cancel";
    log.clear();
    EXPECT_EQ(sent.side, c.side) << c.name;
    EXPECT_EQ(sent.type, OrderTypeKind::marketStopLoss) << c.name;
    EXPECT_EQ(sent.quantity, c.quantity) << c.name;
    EXPECT_EQ(sent.triggerPrice, std::optional<double>(95.5)) << c.name;
    EXPECT_EQ(sent.reduceOnly, std::optional<bool>(true)) << c.name;
    EXPECT_EQ(sent.referencePrice, std::optional<double>(100)) << c.name << ": the position's mark";
    EXPECT_EQ(sent.mode, std::optional<QString>("USDT-FUTURES")) << c.name;
    EXPECT_EQ(OrderRows::text(sent.extra.value("positionSide")), QString::fromLatin1(c.positionSide)) << c.name;
    EXPECT_EQ(OrderRows::text(sent.extra.value("algoOrderType")), QString::fromLatin1(c.algoType)) << c.name;
    EXPECT_TRUE(sent.extra.value("closePosition").isNull()) << c.name;
  }
}

TEST_F(BinanceTpSlMoveTest, AClosePositionStopComesBackAsAClosePositionStop) {
  const Value stop = protective({{"algoId", "9"}, {"type", "STOP_MARKET"}, {"side", "SELL"}, {"reduceOnly", false},
                                 {"closePosition", true}, {"qty", 0}, {"stopLossPrice", 90}});
  service.futuresOpenOrders.assign({stop});
  service.futuresPositions.assign({position("LONG", {{"slAlgoId", "9"}})});
  const OrderResult result = move("id:1", true, true, false, position("LONG", {{"slAlgoId", "9"}}), 91);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  ASSERT_EQ(futures->submits.size(), 1u);
  const OrderRequest& sent = futures->submits.front();
  EXPECT_EQ(sent.extra.value("closePosition"), Value(true));
  EXPECT_EQ(sent.quantity, 2) << "the position's size, which the exchange ignores for a close-position stop";
}

// One close-position stop per side and kind: it goes first.
TEST_F(BinanceTpSlMoveTest, NothingIsPlacedUnlessTheCancelOfAClosePositionStopSucceeded) {
  const Value stop = protective({{"algoId", "9"}, {"type", "STOP_MARKET"}, {"side", "SELL"}, {"reduceOnly", false},
                                 {"closePosition", true}, {"stopLossPrice", 90}});
  const struct {
    const char* name;
    Value answer;
    bool listedAfter;
    const char* message;
  } cases[] = {
      {"refused, the order still listed",
       row({{"success", false}, {"message", "Binance error: -2011 Unknown order sent."}}), true,
       "Binance error: -2011 Unknown order sent."},
      {"refused, the order gone from the list", row({{"success", false}, {"message", "timeout"}}), false, "timeout"},
      {"an empty answer", Value::map(), false, ""},
  };
  for (const auto& c : cases) {
    futures->submits.clear();
    futures->cancelAnswers["9"] = c.answer;
    service.futuresOpenOrders.assign({stop});
    if (!c.listedAfter) service.futuresOpenOrders.assign({});
    const OrderResult result = move("id:1", true, false, false, stop, 92);
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.requestId, "cancel-failed") << c.name;
    if (*c.message) {
      EXPECT_EQ(messageOf(result), QString::fromLatin1(c.message)) << c.name;
    }
    EXPECT_TRUE(futures->submits.empty()) << c.name;
  }
  EXPECT_EQ(diagnostics.count("[TradeLine][modify-tpsl][binance-open-order][cancel] success=false stillOpen=true"), 1);
}

TEST_F(BinanceTpSlMoveTest, ARefusalLeavesTheOrderAndAFailedCancelAfterThePlacementSaysBothStand) {
  const Value sizeless = protective({{"algoId", "9"}, {"type", "STOP_MARKET"}, {"side", "SELL"}, {"qty", 0},
                                     {"stopLossPrice", 90}});
  service.futuresOpenOrders.assign({sizeless});
  const OrderResult noSize = move("id:1", true, false, false, sizeless, 92);
  EXPECT_EQ(noSize.requestId, "binance-tpsl-qty-invalid");
  EXPECT_EQ(messageOf(noSize), "Binance take-profit/stop-loss quantity is invalid and cannot be modified by drag");
  EXPECT_TRUE(log.isEmpty()) << "checked before the cancel: " << log.join(u',').toStdString();

  const Value stop = protective({{"algoId", "9"}, {"type", "STOP_MARKET"}, {"side", "SELL"}, {"stopLossPrice", 90}});
  service.futuresOpenOrders.assign({stop});
  futures->submitResult = OrderResult::fail("Order would immediately trigger.", "Binance", "binance-order-failed");
  const OrderResult refused = move("id:1", true, false, false, stop, 92);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.requestId, "binance-order-failed");
  EXPECT_EQ(messageOf(refused), "Order would immediately trigger.");
  EXPECT_EQ(log, (QStringList{"futures:submit:"})) << "the old stop is never cancelled";
  EXPECT_EQ(futures->submits.size(), 1u) << "nothing is resent";

  log.clear();
  futures->submitResult = OrderResult::ok("Binance", Value::map(), "new-2");
  futures->cancelAnswers["9"] = row({{"success", false}, {"message", "timeout"}});
  const OrderResult both = move("id:1", true, false, false, stop, 92);
  EXPECT_FALSE(both.success);
  EXPECT_EQ(both.requestId, "tpsl-old-leg-left");
  EXPECT_EQ(messageOf(both), tr("tpsl_old_leg_left_beside_new_reason", {{"leg", tr("stop_loss")}, {"reason", "timeout"}}));
  EXPECT_EQ(log, (QStringList{"futures:submit:", "futures:cancel:9"}));
}

TEST_F(BinanceTpSlMoveTest, AnAcceptedMoveShowsTheNewLegOnThePositionAtOnce) {
  const Value stop = protective({{"algoId", "9"}, {"type", "STOP_MARKET"}, {"side", "SELL"}, {"stopLossPrice", 90}});
  service.futuresOpenOrders.assign({stop});
  // The line's copy spells the side in lower case; the list's row does not.
  Value line = position("long", {{"takeProfitPrice", 120}, {"stopLossPrice", 90}});
  service.futuresPositions.assign({position("LONG", {{"takeProfitPrice", 120}, {"stopLossPrice", 90}})});
  const OrderResult result = move("id:1", true, true, false, line, 93);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_EQ(result.requestId, "new-1");
  const Value shown = service.futuresPositions.items().front();
  EXPECT_EQ(shown.value("stopLossPrice").toDouble(), 93);
  EXPECT_EQ(shown.value("takeProfitPrice").toDouble(), 120);
  const auto cue = service.pendingTpSlCue(OrderRows::pendingPositionCueKey("id:1", false, line));
  ASSERT_TRUE(cue.has_value());
  EXPECT_EQ(cue->price, 93);
}

TEST_F(BinanceTpSlMoveTest, LegsWaitingForTheirEntryOrderAreRewrittenWithoutARequest) {
  PendingBinanceFuturesTriggeredTpSl record;
  record.accountKey = "id:1";
  record.symbol = "BTCUSDT";
  record.entrySide = OrderSide::sell;
  record.groupId = "grp";
  record.takeProfitPrice = 80;
  record.stopLossPrice = 120;
  record.mainAlgoId = "777";
  service.registerPendingBinanceFuturesTriggeredTpSl(record, false);
  PendingBinanceFuturesTriggeredTpSl other = record;
  other.groupId = "grp2";
  other.symbol = "ETHUSDT";
  other.mainAlgoId = "";
  service.registerPendingBinanceFuturesTriggeredTpSl(other, false);
  const Value entry = row({{"accountKey", "id:1"}, {"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"algoId", "777"},
                           {"type", "STOP_MARKET"}, {"side", "SELL"}, {"stopPrice", 95}});
  service.futuresOpenOrders.assign({entry});

  const OrderResult moved = move("id:1", true, false, true, entry, 75);
  ASSERT_TRUE(moved.success) << messageOf(moved).toStdString();
  EXPECT_EQ(moved.requestId, "777");
  EXPECT_EQ(moved.raw->value("pending"), Value(true));
  EXPECT_EQ(moved.raw->value("groupId"), Value("grp"));
  EXPECT_EQ(moved.raw->value("takeProfitPrice").toDouble(), 75);
  EXPECT_EQ(moved.raw->value("stopLossPrice").toDouble(), 120);
  EXPECT_TRUE(log.isEmpty()) << "nothing reaches the exchange";
  EXPECT_EQ(service.futuresOpenOrders.items().front().value("takeProfitPrice").toDouble(), 75);

  // A short position of the other symbol finds its record by symbol and side.
  const Value shortEth = row({{"accountKey", "id:1"}, {"platform", "Binance"}, {"symbol", "ETHUSDT"},
                              {"positionSide", "SHORT"}, {"qty", 1}});
  const OrderResult byPosition = move("id:1", true, true, false, shortEth, 130);
  ASSERT_TRUE(byPosition.success) << messageOf(byPosition).toStdString();
  EXPECT_EQ(byPosition.requestId, "grp2_sl");
  std::vector<double> prices;
  for (const auto& r : service.pendingBinanceFuturesTriggeredTpSl("id:1")) {
    prices.insert(prices.end(), {r.takeProfitPrice, r.stopLossPrice});
  }
  EXPECT_EQ(prices, (std::vector<double>{75, 120, 80, 130}));
  EXPECT_TRUE(log.isEmpty());
}

TEST(BinanceTpSlSideKeyTest, AClosingOrderGuardsTheOppositeSide) {
  const struct {
    Value row;
    const char* key;
  } cases[] = {
      {row({{"positionSide", "short"}, {"side", "SELL"}}), "SHORT"},
      {row({{"platform", "Binance"}, {"side", "SELL"}, {"reduceOnly", true}}), "LONG"},
      {row({{"platform", "Binance"}, {"side", "BUY"}, {"closePosition", "true"}}), "SHORT"},
      {row({{"platform", "Binance"}, {"side", "BUY"}}), "LONG"},
      {row({{"platform", "OKX"}, {"side", "SELL"}, {"reduceOnly", true}}), "SHORT"},
      {row({{"positionSide", "BOTH"}}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BinanceModifyPaths::resolveBinanceTpSlBindingSideKey(c.row), QString::fromLatin1(c.key)) << c.row.debugString().toStdString();
  }
}

TEST(BinanceTpSlSideKeyTest, TheReplacementClosesTheWayTheOldOrderDid) {
  const struct {
    const char* name;
    std::optional<Value> position;
    Value source;
    OrderSide side;
  } cases[] = {
      {"the old order's side wins", row({{"positionSide", "LONG"}}), row({{"side", " buy "}}), OrderSide::buy},
      {"a long closes by selling", row({{"positionSide", "long"}}), row({}), OrderSide::sell},
      {"a short closes by buying", row({{"positionSide", "SHORT"}}), row({}), OrderSide::buy},
      {"a one-way short by its side", row({{"positionSide", "BOTH"}, {"side", "SELL"}}), row({}), OrderSide::buy},
      {"no position at all", std::nullopt, row({}), OrderSide::sell},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BinanceModifyPaths::resolveBinanceTpSlCloseSide(c.position, c.source), c.side) << c.name;
  }
}

}  // namespace
}  // namespace kw
