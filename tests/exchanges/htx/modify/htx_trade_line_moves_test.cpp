// HTX moves end to end: every road is a cancel and a new order of the old
// order's contracts (a TP/SL order's new one placed first); a fill
// meanwhile, a lost cancel answer or a refused placement never leaves two
// orders unsaid nor a position without its leg, and what was removed and
// not replaced is said; targets that cannot be told apart are refused before anything
// is sent.
#include "exchanges/htx/modify/htx_trade_line_fixture.h"

#include "common/i18n/translation.h"
#include "trading/use_cases/futures_open_order_modify_use_case.h"

#include <algorithm>
#include <functional>

namespace kw {
namespace {

enum class Road { price, protectiveOfOrder, protectiveOfPosition, primary, panel };

const char* nameOf(Road road) {
  switch (road) {
    case Road::price: return "price drag";
    case Road::protectiveOfOrder: return "TP/SL order drag";
    case Road::protectiveOfPosition: return "position stop drag";
    case Road::primary: return "open order's attached leg";
    case Road::panel: return "panel edit";
  }
  return "";
}

// A resting buy of 4 contracts at 100, a long's stop order of 3 at 90, and
// a resting buy of 4 at 100 with a stop of 90 attached.
constexpr char kLimit[] =
    R"({"contract_code":"BTC-USDT","direction":"buy","offset":"open","volume":4,"price":100,"order_price_type":"limit","lever_rate":5})";
constexpr char kStop[] =
    R"({"contract_code":"BTC-USDT","direction":"sell","volume":3,"sl_trigger_price":90,"sl_order_price_type":"optimal_20"})";
constexpr char kLimitWithStop[] =
    R"({"contract_code":"BTC-USDT","direction":"buy","offset":"open","volume":4,"price":100,"order_price_type":"limit","lever_rate":5,"sl_trigger_price":90,"sl_order_price_type":"optimal_20"})";

class HtxMovesTest : public test::HtxMoveTest {
 protected:
  struct Placed {
    qint64 id = 0;
    const char* kind = "";
    double volume = 0;
  };
  // The road's old order in the book and listed.
  Placed setUpRoad(Road road) {
    Placed placed;
    if (road == Road::protectiveOfOrder || road == Road::protectiveOfPosition) {
      placed = {place("tpsl", kStop), "tpsl", 3};
    } else {
      placed = {place("normal", road == Road::primary ? kLimitWithStop : kLimit), "normal", 4};
    }
    refresh();
    if (road == Road::protectiveOfPosition) service->futuresPositions.assign({positionRow("LONG", 3, 0, 90)});
    return placed;
  }
  bool isListed(qint64 id) const {
    return std::any_of(service->futuresOpenOrders.items().begin(), service->futuresOpenOrders.items().end(),
                       [id](const Value& row) {
                         return OrderRows::text(row.value(QStringLiteral("orderId"))).trimmed() == QString::number(id);
                       });
  }
  OrderResult runRoad(Road road, const Placed& placed) {
    const Value row = rowOf(placed.id);
    switch (road) {
      case Road::price: return moveLimit(row, 99);
      case Road::protectiveOfOrder: return moveTpSl(false, false, row, 92);
      case Road::protectiveOfPosition: return moveTpSl(true, false, positionRow("LONG", 3, 0, 90), 92);
      case Road::primary: return moveTpSl(false, true, row, 130);
      case Road::panel: {
        QString shown;
        FuturesOpenOrderModifyPanel panel;
        panel.onError = [&shown](QString message, std::optional<QString>) -> QCoro::Task<void> {
          shown = message;
          co_return;
        };
        FuturesOpenOrderModifyUseCase useCase(*service);
        const bool done = run(useCase.execute({.row = row, .price = 99.0}, panel));
        return done ? OrderResult::ok(QStringLiteral("HTX"), Value::map(), QString())
                    : OrderResult::fail(shown, QStringLiteral("HTX"), QStringLiteral("panel-failed"));
      }
    }
    return {};
  }
};

class HtxRoadTest : public HtxMovesTest, public ::testing::WithParamInterface<Road> {
 protected:
  static bool isProtective() {
    return GetParam() == Road::protectiveOfOrder || GetParam() == Road::protectiveOfPosition;
  }
};

std::string roadName(const ::testing::TestParamInfo<Road>& info) {
  std::string name = nameOf(info.param);
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
}

TEST_P(HtxRoadTest, PlacesTheOldOrdersContracts) {
  const Placed old = setUpRoad(GetParam());
  const OrderResult result = runRoad(GetParam(), old);
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  ASSERT_EQ(swapBook().size(), 2);
  // The lists show the move at once, before HTX's own rows come.
  if (GetParam() == Road::price || GetParam() == Road::primary) {
    EXPECT_FALSE(isListed(old.id));
    const Value shown = rowOf(swapBook()[1].orderId);
    EXPECT_EQ(OrderRows::toDouble(shown.value(QStringLiteral("price"))), GetParam() == Road::price ? 99 : 100);
    EXPECT_EQ(OrderRows::toDouble(shown.value(QStringLiteral("qty"))), 4);
    if (GetParam() == Road::primary) {
      EXPECT_EQ(OrderRows::toDouble(shown.value(QStringLiteral("takeProfitPrice"))), 130);
    }
  } else if (GetParam() == Road::protectiveOfPosition) {
    ASSERT_EQ(service->futuresPositions.size(), 1u);
    EXPECT_EQ(OrderRows::toDouble(service->futuresPositions.at(0).value(QStringLiteral("stopLossPrice"))), 92);
  }
  settle();
  EXPECT_EQ(swapBook()[0].status, 7);
  const test::HtxImitationOrders::SwapOrder& placed = swapBook()[1];
  EXPECT_EQ(placed.kind, QLatin1String(old.kind));
  EXPECT_EQ(placed.data.value(QStringLiteral("volume")).toDouble(), old.volume);
  EXPECT_EQ(placed.data.value(QStringLiteral("direction")).toString(), isProtective() ? u"sell" : u"buy");
  std::vector<std::pair<const char*, double>> fields;
  switch (GetParam()) {
    case Road::price:
    case Road::panel: fields = {{"price", 99}}; break;
    case Road::protectiveOfOrder:
    case Road::protectiveOfPosition:
      fields = {{"sl_trigger_price", 92}};
      // A market stop goes again without an order price.
      EXPECT_FALSE(placed.data.contains(QStringLiteral("sl_order_price")));
      break;
    case Road::primary: fields = {{"price", 100}, {"tp_trigger_price", 130}, {"sl_trigger_price", 90}}; break;
  }
  for (const auto& [field, value] : fields) EXPECT_EQ(placed.data.value(QLatin1String(field)).toDouble(), value) << field;
  EXPECT_EQ(openOnExchange(), 1);
}

// The socket's cancel answer lost after the order went, or before: the
// cancel is settled by the order's own state, never sent again. One order
// stands (the new one, or the old one the cancel never reached), but for a
// TP/SL order, placed first: the new one stands beside the old, as said.
TEST_P(HtxRoadTest, ALostCancelAnswerLeavesOneOrderOrSaysBothStand) {
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled, answer lost" : "lost before the cancel");
    const qsizetype before = swapBook().size();
    const Placed old = setUpRoad(GetParam());
    book.dropNextCancelAnswer(cancelled);
    const OrderResult result = runRoad(GetParam(), old);
    const QString message = result.message.value_or(QString());
    EXPECT_EQ(result.success, cancelled) << message.toStdString();
    settle();
    const bool both = !cancelled && isProtective();
    ASSERT_EQ(swapBook().size(), before + (cancelled || both ? 2 : 1));
    if (cancelled) {
      EXPECT_EQ(swapBook()[before].status, 7);
      EXPECT_EQ(swapBook()[before + 1].data.value(QStringLiteral("volume")).toDouble(), old.volume);
    } else {
      EXPECT_NE(swapBook()[before].status, 7);
    }
    if (both) {
      EXPECT_TRUE(message.startsWith(tr(QStringLiteral("stop_loss")) + u':')) << message.toStdString();
    }
    EXPECT_EQ(openOnExchange(), both ? 2 : 1);
    // The next round starts from an empty book.
    for (const auto& order : swapBook())
      if (order.status == 2 || order.status == 3) book.fillSwapOrder(kKey, order.orderId);
  }
}

// HTX refuses the new order: the result says so, in HTX's own words, and
// nothing is placed twice. A TP/SL order, placed before the old one goes,
// leaves the old one guarding the position; any other order went first and
// the result says what was removed.
TEST_P(HtxRoadTest, ARefusedPlacementLeavesTheOldLegOrSaysWhatWasRemoved) {
  const Placed old = setUpRoad(GetParam());
  book.refuseNextPlacements(2, 1048, QStringLiteral("Insufficient close amount available."));
  const OrderResult result = runRoad(GetParam(), old);
  // The cancelled order leaves the list though nothing took its place.
  if (GetParam() == Road::price) {
    EXPECT_FALSE(isListed(old.id));
  }
  settle();
  EXPECT_FALSE(result.success);
  const QString message = result.message.value_or(QString());
  EXPECT_TRUE(message.contains(u"Insufficient close amount available.")) << message.toStdString();
  EXPECT_EQ(message.contains(u"cancelled but could not be placed again"), !isProtective()) << message.toStdString();
  EXPECT_EQ(swapBook().size(), 1);
  EXPECT_EQ(openOnExchange(), isProtective() ? 1 : 0);
  if (isProtective()) {
    EXPECT_EQ(swapBook()[0].orderId, old.id);
    EXPECT_EQ(swapBook()[0].data.value(QStringLiteral("sl_trigger_price")).toDouble(), 90) << "still at its price";
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, HtxRoadTest,
                         ::testing::Values(Road::price, Road::protectiveOfOrder, Road::protectiveOfPosition,
                                           Road::primary, Road::panel),
                         roadName);

// A plain order filled before its cancel: HTX's order query tells the fill
// from a cancel, and nothing takes the filled order's place.
class HtxFilledRoadTest : public HtxRoadTest {};

TEST_P(HtxFilledRoadTest, AFillMeanwhilePlacesNothing) {
  const Placed old = setUpRoad(GetParam());
  ASSERT_TRUE(book.fillSwapOrder(kKey, old.id));
  const OrderResult result = runRoad(GetParam(), old);
  settle();
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.message.value_or(QString()).contains(tr(QStringLiteral("htx_cancel_order_filled"))))
      << result.message.value_or(QString()).toStdString();
  EXPECT_EQ(swapBook().size(), 1);
  EXPECT_GE(callsTo("swap_cross_order_info"), 1);
}

INSTANTIATE_TEST_SUITE_P(PlainOrders, HtxFilledRoadTest, ::testing::Values(Road::price, Road::primary, Road::panel),
                         roadName);

// Refused before anything is sent: every order stays as it was.
TEST_F(HtxMovesTest, WhatCannotBeToldApartIsRefusedBeforeTheCancel) {
  const qint64 stop = place("tpsl", kStop);
  place("tpsl", R"({"contract_code":"BTC-USDT","direction":"sell","volume":2,"sl_trigger_price":80,"sl_order_price_type":"optimal_20"})");
  const qint64 limit = place("normal", kLimit);
  const qint64 trigger = place("trigger",
      R"({"contract_code":"BTC-USDT","direction":"buy","offset":"open","volume":2,"trigger_price":105,"trigger_type":"ge","order_price":106,"order_price_type":"limit"})");
  const qint64 limitStop = place(
      "tpsl", R"({"contract_code":"BTC-USDT","direction":"sell","volume":1,"sl_trigger_price":85,"sl_order_price_type":"limit"})");
  refresh();
  Value sideless = rowOf(stop).shallowCopy();
  sideless.remove(QStringLiteral("side"));
  sideless.remove(QStringLiteral("positionSide"));
  const struct {
    const char* name;
    bool isPosition;
    bool isTakeProfit;
    Value row;
    const char* code;
    const char* message;
  } cases[] = {
      {"a position over three stops and no stop of its own", true, false, positionRow("LONG", 5, 0, 0),
       "htx-tpsl-target-ambiguous", "htx_tpsl_target_ambiguous"},
      {"an open order of the same side over three stops", false, false, rowOf(limit), "htx-tpsl-target-ambiguous",
       "htx_tpsl_target_ambiguous"},
      {"a conditional order would lose its trigger", false, true, rowOf(trigger),
       "htx-open-order-tpsl-conditional-unsupported", "htx_conditional_order_tpsl_unsupported"},
      {"a stop order without side or position", false, false, sideless, "htx-tpsl-side-unknown",
       "htx_tpsl_close_side_unknown"},
      {"a limit stop order without its order price", false, false, rowOf(limitStop), "htx-tpsl-order-price-missing",
       "platform_limit_tpsl_missing_order_price_cannot_modify"},
      {"a position without a stop order", true, true, positionRow("SHORT", 5, 0, 0), "htx-position-tpsl-target-missing",
       "not_found_modifiable_tp_sl_order"},
  };
  for (const auto& c : cases) {
    const OrderResult result = moveTpSl(c.isPosition, c.isTakeProfit, c.row, 120);
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.requestId, QLatin1String(c.code)) << c.name;
    EXPECT_EQ(result.message.value_or(QString()),
              tr(QString::fromLatin1(c.message), {{QStringLiteral("platform"), QStringLiteral("HTX")}}))
        << c.name;
  }
  settle();
  EXPECT_EQ(swapBook().size(), 5);
  EXPECT_EQ(openOnExchange(), 5);
}

// A stop order that shows no side closes what its position holds.
TEST_F(HtxMovesTest, ASidelessStopOrderClosesItsPosition) {
  const qint64 stop =
      place("tpsl", R"({"contract_code":"BTC-USDT","direction":"buy","volume":2,"sl_trigger_price":110,"sl_order_price_type":"optimal_20"})");
  refresh();
  Value sideless = rowOf(stop).shallowCopy();
  sideless.remove(QStringLiteral("side"));
  service->futuresOpenOrders.assign({sideless});
  service->futuresPositions.assign({positionRow("SHORT", 2, 0, 110)});
  const OrderResult result = moveTpSl(true, false, positionRow("SHORT", 2, 0, 110), 108);
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  ASSERT_EQ(swapBook().size(), 2);
  EXPECT_EQ(swapBook()[1].data.value(QStringLiteral("direction")).toString(), u"buy");
  EXPECT_EQ(swapBook()[1].data.value(QStringLiteral("volume")).toDouble(), 2);
  EXPECT_EQ(swapBook()[1].data.value(QStringLiteral("sl_trigger_price")).toDouble(), 108);
  settle();
}

}  // namespace
}  // namespace kw
