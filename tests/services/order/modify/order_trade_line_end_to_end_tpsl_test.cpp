// Take-profit and stop-loss moves of Binance orders, positions and spot
// order lists through the trade-line gateway, on the loopback imitation.
#include "services/order/modify/order_trade_line_end_to_end.h"
#include "services/system/audio_service.h"

#include <vector>

namespace kw {
namespace {

using test::BinanceMarket;

class TradeLineTpSlMoveTest : public test::TradeLineEndToEndTest {
 protected:
  QList<test::BinanceOrder> openAlgos() const {
    QList<test::BinanceOrder> out;
    for (const test::BinanceOrder& order : openOnExchange(BinanceMarket::UsdtFutures)) {
      if (order.algo) out << order;
    }
    return out;
  }
  QString placeStop(const QString& clientAlgoId, bool closePosition) {
    test::BinanceParams params{{"symbol", "BTCUSDT"},       {"side", "SELL"},         {"type", "STOP_MARKET"},
                               {"algoType", "CONDITIONAL"}, {"triggerPrice", "90"},   {"clientAlgoId", clientAlgoId}};
    if (closePosition) {
      params.insert(QStringLiteral("closePosition"), QStringLiteral("true"));
    } else {
      params.insert(QStringLiteral("quantity"), QStringLiteral("1"));
      params.insert(QStringLiteral("reduceOnly"), QStringLiteral("true"));
    }
    return place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"), params);
  }
  // The stop-loss prices the spot rows show.
  std::vector<double> spotStopLosses() const {
    std::vector<double> out;
    for (const Value& listed : service->spotOpenOrders.items()) {
      if (const double price = priceOf(listed, "stopLossPrice"); price > 0) out.push_back(price);
    }
    return out;
  }
};

// Counts the cues played while it is registered.
struct CountingAudio : AudioService {
  void playOpenPosition() override { ++opens; }
  void playClosePosition() override { ++closes; }
  int opens = 0;
  int closes = 0;
};

TEST_F(TradeLineTpSlMoveTest, AFuturesOrdersStopLossIsReplacedByOneAlgoOrderAtTheNewTrigger) {
  const QString main = placeFuturesLimit(QStringLiteral("jv_otsl_k1_main"));
  const QString stop = placeStop(QStringLiteral("jv_otsl_k1_sl"), false);
  refresh(true);

  const OrderResult result = moveTpSl(true, false, false, rowOf(true, main), 85);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, stop)->status, QStringLiteral("CANCELED"));
  const QList<test::BinanceOrder> algos = openAlgos();
  ASSERT_EQ(algos.size(), 1);
  EXPECT_EQ(algos.front().type, QStringLiteral("STOP_MARKET"));
  EXPECT_EQ(algos.front().stopPrice, QStringLiteral("85"));
  // Placed beside the old one before it went, so under an id of its own.
  EXPECT_NE(algos.front().clientOrderId, QStringLiteral("jv_otsl_k1_sl"));
  EXPECT_TRUE(algos.front().clientOrderId.endsWith(QLatin1String("_sl")));
  EXPECT_TRUE(algos.front().reduceOnly);
  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, main)->status, QStringLiteral("NEW"));
  EXPECT_EQ(callsTo("WS", QStringLiteral("algoOrder.place")) + callsTo("POST", QStringLiteral("/fapi/v1/algoOrder")), 1);
  // The list shows the new stop at once, and still after a refresh.
  refresh(true);
  EXPECT_TRUE(rowsOf(true, stop).isEmpty());
  EXPECT_DOUBLE_EQ(priceOf(rowOf(true, QString::number(algos.front().orderId)), "stopPrice"), 85);
}

// A close-position stop comes back as a close-position stop, not sized.
TEST_F(TradeLineTpSlMoveTest, APositionsClosePositionStopIsReplacedAsOne) {
  binance.setPositions(test::kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                                    {"positionAmt", "1"},
                                                    {"entryPrice", "100"},
                                                    {"markPrice", "100"},
                                                    {"notional", "100"}}});
  const QString stop = placeStop(QStringLiteral("pos_sl_1"), true);
  refresh(true);
  ASSERT_EQ(service->futuresPositions.size(), 1u);

  const OrderResult result = moveTpSl(true, true, false, service->futuresPositions.at(0), 85);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, stop)->status, QStringLiteral("CANCELED"));
  const QList<test::BinanceOrder> algos = openAlgos();
  ASSERT_EQ(algos.size(), 1);
  EXPECT_EQ(algos.front().stopPrice, QStringLiteral("85"));
  EXPECT_TRUE(algos.front().quantity.isEmpty());  // the desk's mark of a close-position order
  const QUrlQuery sent = [&] {
    for (qsizetype i = binance.signedCalls().size() - 1; i >= 0; --i) {
      const test::BinanceSignedCall& call = binance.signedCalls().at(i);
      if (call.path == u"algoOrder.place" || call.path == u"/fapi/v1/algoOrder") return call.params;
    }
    return QUrlQuery();
  }();
  EXPECT_EQ(sent.queryItemValue(QStringLiteral("closePosition")), QStringLiteral("true"));
  EXPECT_EQ(sent.queryItemValue(QStringLiteral("algoType")), QStringLiteral("CONDITIONAL"));
}

// A position's dragged stop: a refused placement leaves the old stop at its
// price on the exchange, an accepted one leaves exactly one at the new
// price. A reduce-only stop is placed beside the old one first; a
// close-position stop, one per side and kind, goes first and is put back.
struct DraggedStopCase {
  const char* name;
  bool closePosition;
  bool refused;
  const char* stopPrice;
};

void PrintTo(const DraggedStopCase& c, std::ostream* out) { *out << c.name; }

class DraggedStopTest : public TradeLineTpSlMoveTest, public ::testing::WithParamInterface<DraggedStopCase> {};

TEST_P(DraggedStopTest, NeverLeavesThePositionWithoutOne) {
  const DraggedStopCase& c = GetParam();
  binance.setPositions(test::kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                                    {"positionAmt", "1"},
                                                    {"entryPrice", "100"},
                                                    {"markPrice", "100"},
                                                    {"notional", "100"}}});
  const QString stop = placeStop(QStringLiteral("leg_sl"), c.closePosition);
  refresh(true);
  ASSERT_EQ(service->futuresPositions.size(), 1u);
  if (c.refused) {
    binance.refuseNextAction(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"), -2021,
                             QStringLiteral("Order would immediately trigger."));
  }

  const OrderResult result = moveTpSl(true, true, false, service->futuresPositions.at(0), 85);
  EXPECT_EQ(result.success, !c.refused) << messageOf(result).toStdString();
  const QList<test::BinanceOrder> algos = openAlgos();
  ASSERT_EQ(algos.size(), 1);
  EXPECT_EQ(algos.front().stopPrice, QString::fromLatin1(c.stopPrice));
  EXPECT_EQ(algos.front().closePosition, c.closePosition);
  EXPECT_EQ(algos.front().type, QStringLiteral("STOP_MARKET"));
  if (!c.refused) return;
  EXPECT_TRUE(messageOf(result).contains(QLatin1String("Order would immediately trigger.")))
      << messageOf(result).toStdString();
  EXPECT_EQ(algos.front().clientOrderId, QStringLiteral("leg_sl")) << "the old stop, or the same put back";
  if (!c.closePosition) {
    EXPECT_EQ(QString::number(algos.front().orderId), stop) << "never cancelled";
  }
}

INSTANTIATE_TEST_SUITE_P(Legs, DraggedStopTest,
                         ::testing::Values(DraggedStopCase{"ReduceOnlyRefused", false, true, "90"},
                                           DraggedStopCase{"ReduceOnlyAccepted", false, false, "85"},
                                           DraggedStopCase{"ClosePositionRefused", true, true, "90"},
                                           DraggedStopCase{"ClosePositionAccepted", true, false, "85"}),
                         [](const ::testing::TestParamInfo<DraggedStopCase>& info) { return std::string(info.param.name); });

// Before a trigger entry fires its legs wait in the order service: the move
// rewrites them and sends nothing.
TEST_F(TradeLineTpSlMoveTest, ALegOfATriggerEntryNotYetFiredIsRewrittenWithoutARequest) {
  const QString main = place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
                             {{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "STOP_MARKET"}, {"algoType", "CONDITIONAL"},
                              {"triggerPrice", "110"}, {"quantity", "1"}, {"clientAlgoId", "grp1_main"}});
  refresh(true);
  PendingEntryTpSl group;
  group.accountKey = test::kMoveAccount;
  group.symbol = QStringLiteral("BTCUSDT");
  group.groupId = QStringLiteral("grp1");
  group.mainAlgoId = main;
  group.mainClientAlgoId = QStringLiteral("grp1_main");
  group.takeProfitPrice = 120;
  group.stopLossPrice = 95;
  group.createdAtMs = kw::clock().nowMs();
  service->registerPendingBinanceFuturesTriggeredTpSl(group, false);
  const int changes = orderChangingCalls();
  const int frames = int(binance.sockets().received().size());

  const OrderResult result = moveTpSl(true, false, false, rowOf(true, main), 90);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  const std::vector<PendingEntryTpSl> pending = service->pendingBinanceFuturesTriggeredTpSl(test::kMoveAccount);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_DOUBLE_EQ(pending.front().stopLossPrice, 90);
  EXPECT_DOUBLE_EQ(pending.front().takeProfitPrice, 120);
  EXPECT_EQ(orderChangingCalls(), changes);
  EXPECT_EQ(int(binance.sockets().received().size()), frames);
  EXPECT_EQ(openOnExchange(BinanceMarket::UsdtFutures).size(), 1);
}

// A spot order list is cancelled and placed again whole, the moved leg at
// its new price and the working order as it was.
TEST_F(TradeLineTpSlMoveTest, ASpotOrderListsStopLossMovesByReplacingTheList) {
  place(BinanceMarket::Spot, QStringLiteral("orderList.place.oto"), test::spotOtoBuyList(QStringLiteral("oto")));
  refresh(false);
  ASSERT_EQ(service->spotOpenOrders.size(), 1u);
  const Value row = service->spotOpenOrders.at(0);

  const OrderResult result = moveTpSl(false, false, false, row, 85);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_EQ(callsTo("DELETE", QStringLiteral("/api/v3/orderList")), 1);
  EXPECT_EQ(callsTo("POST", QStringLiteral("/api/v3/orderList/oto")) + callsTo("POST", QStringLiteral("/api/v3/orderList/otoco")), 1);
  const QList<test::BinanceOrder> open = openOnExchange(BinanceMarket::Spot);
  ASSERT_EQ(open.size(), 2);
  for (const test::BinanceOrder& order : open) {
    EXPECT_NE(order.listClientOrderId, QStringLiteral("oto_list"));
    if (order.type == u"LIMIT") {
      EXPECT_EQ(order.price, QStringLiteral("100"));
      EXPECT_EQ(order.quantity, QStringLiteral("1"));
    } else {
      EXPECT_EQ(order.type, QStringLiteral("STOP_LOSS"));
      EXPECT_EQ(order.stopPrice, QStringLiteral("85"));
    }
  }
  // The new list shows at once; once the merge window has passed, alone.
  bool shown = false;
  for (const Value& listed : service->spotOpenOrders.items()) {
    shown = shown || OrderRows::toDouble(listed.value(QStringLiteral("stopLossPrice"))) == 85;
  }
  EXPECT_TRUE(shown);
  time.advance(13'000);
  refresh(false);
  ASSERT_EQ(service->spotOpenOrders.size(), 1u);
  EXPECT_DOUBLE_EQ(priceOf(service->spotOpenOrders.at(0), "stopLossPrice"), 85);
}

// Without a user stream nothing reports the old list's cancel: its rows
// leave with the accepted replacement, so one stop-loss shows, and their
// going sounds no cue.
TEST_F(TradeLineTpSlMoveTest, AReplacedSpotOrderListsRowsLeaveAtOnceWithoutACue) {
  place(BinanceMarket::Spot, QStringLiteral("orderList.place.oto"), test::spotOtoBuyList(QStringLiteral("oto")));
  refresh(false);
  ASSERT_EQ(service->spotOpenOrders.size(), 1u);
  const Value row = service->spotOpenOrders.at(0);
  ServiceRegistry::instance().remove<AudioService>(QString(), true);
  auto& audio = static_cast<CountingAudio&>(ServiceRegistry::instance().put<AudioService>(std::make_unique<CountingAudio>()));

  const OrderResult result = moveTpSl(false, false, false, row, 85);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_EQ(spotStopLosses(), std::vector<double>{85});
  // A refresh inside the merge window keeps it so.
  time.advance(3'000);
  refresh(false);
  EXPECT_EQ(spotStopLosses(), std::vector<double>{85});
  EXPECT_EQ(audio.closes, 0);
  ServiceRegistry::instance().remove<AudioService>(QString(), true);
}

// Clearing one leg of an OTOCO list from its line leaves an OTO list with
// the other leg as it was.
TEST_F(TradeLineTpSlMoveTest, ClearingALegOfASpotOrderListKeepsTheOtherLeg) {
  place(BinanceMarket::Spot, QStringLiteral("orderList.place.otoco"),
        {{"symbol", "BTCUSDT"},
         {"listClientOrderId", "otoco_list"},
         {"workingType", "LIMIT"},
         {"workingSide", "BUY"},
         {"workingPrice", "100"},
         {"workingQuantity", "1"},
         {"workingTimeInForce", "GTC"},
         {"workingClientOrderId", "otoco_main"},
         {"pendingSide", "SELL"},
         {"pendingQuantity", "1"},
         {"pendingAboveType", "TAKE_PROFIT"},
         {"pendingAboveStopPrice", "120"},
         {"pendingAboveClientOrderId", "otoco_tp"},
         {"pendingBelowType", "STOP_LOSS"},
         {"pendingBelowStopPrice", "90"},
         {"pendingBelowClientOrderId", "otoco_sl"}});
  refresh(false);
  ASSERT_EQ(service->spotOpenOrders.size(), 1u);

  const OrderResult result = checked(run(gateway.clearBinanceSpotOpenOrderTpSl(
      test::kMoveAccount, false, TradeLineEntity::fromRaw(service->spotOpenOrders.at(0)), QStringLiteral("BTCUSDT"))));
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_EQ(callsTo("DELETE", QStringLiteral("/api/v3/orderList")), 1);
  EXPECT_EQ(callsTo("POST", QStringLiteral("/api/v3/orderList/oto")), 1);
  const QList<test::BinanceOrder> open = openOnExchange(BinanceMarket::Spot);
  ASSERT_EQ(open.size(), 2);
  for (const test::BinanceOrder& order : open) {
    if (order.type == u"LIMIT") continue;
    EXPECT_EQ(order.type, QStringLiteral("TAKE_PROFIT"));
    EXPECT_EQ(order.stopPrice, QStringLiteral("120"));
  }
}

// Checks that can fail run before the cancel: a list whose working order
// filled wholly is refused and left alone.
TEST_F(TradeLineTpSlMoveTest, AListWhoseWorkingOrderFilledIsRefusedBeforeAnyCancel) {
  place(BinanceMarket::Spot, QStringLiteral("orderList.place.oto"), test::spotOtoBuyList(QStringLiteral("filled")));
  refresh(false);
  ASSERT_EQ(service->spotOpenOrders.size(), 1u);
  // The list row as a fill of the whole working order leaves it.
  Value row = service->spotOpenOrders.at(0).shallowCopy();
  row.insert(QStringLiteral("executedQty"), QStringLiteral("1"));
  row.insert(QStringLiteral("filledQty"), QStringLiteral("1"));
  ValueList members = row.value(QStringLiteral("groupedOrders")).asList();
  for (Value& member : members) {
    if (member.value(QStringLiteral("type")).toString() != u"LIMIT") continue;
    member = member.shallowCopy();
    member.insert(QStringLiteral("executedQty"), QStringLiteral("1"));
    member.insert(QStringLiteral("filledQty"), QStringLiteral("1"));
  }
  row.insert(QStringLiteral("groupedOrders"), Value(members));
  service->spotOpenOrders.assign({row});

  const OrderResult result = moveTpSl(false, false, false, row, 85);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.requestId, QStringLiteral("binance-spot-order-list-qty-invalid"));
  EXPECT_EQ(callsTo("DELETE", QStringLiteral("/api/v3/orderList")), 0);
  EXPECT_EQ(openOnExchange(BinanceMarket::Spot).size(), 2);
}

}  // namespace
}  // namespace kw
