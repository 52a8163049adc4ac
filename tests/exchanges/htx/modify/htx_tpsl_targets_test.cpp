// Which HTX TP/SL order a dragged line stands for.
#include "exchanges/htx/modify/htx_tpsl_targets.h"

#include "foundation/value.h"

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

using Kind = HtxTpSlTargets::Pick::Kind;

Value row(std::initializer_list<std::pair<QString, Value>> fields) { return Value::object(fields); }

Value with(const Value& base, std::initializer_list<std::pair<QString, Value>> fields) {
  Value out = base.shallowCopy();
  for (const auto& [key, value] : fields) out.insert(key, value);
  return out;
}

// A long's stop-loss order on HTX as the swap rows show it.
const Value kStop = row({{"accountKey", "id:7"}, {"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"orderId", "s1"},
                         {"side", "SELL"}, {"positionSide", "LONG"}, {"isTpSl", true}, {"algoSubType", "TPSL"},
                         {"stopPrice", 90.0}, {"stopLossPrice", 90.0}, {"takeProfitPrice", 0.0}, {"qty", 3.0}});
const Value kTake = with(kStop, {{"orderId", "t1"}, {"stopPrice", 130.0}, {"stopLossPrice", 0.0},
                                 {"takeProfitPrice", 130.0}});

TEST(HtxTpSlTargets, TheCandidatePick) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Value stop2 = with(kStop, {{"orderId", "s2"}, {"stopPrice", 80.0}, {"stopLossPrice", 80.0}});
  const Value nearStop = with(kStop, {{"orderId", "s3"}, {"stopPrice", 90.00001}, {"stopLossPrice", 90.00001}});
  const Value limit = row({{"accountKey", "id:7"}, {"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"orderId", "m1"},
                           {"clientOrderId", "c1"}, {"side", "BUY"}, {"positionSide", "LONG"}, {"type", "LIMIT"},
                           {"price", 100.0}, {"qty", 3.0}, {"stopLossPrice", 90.0}});
  const Value position = row({{"symbol", "BTC-USDT"}, {"positionSide", "LONG"}, {"stopLossPrice", 90.0},
                              {"takeProfitPrice", 130.0}});
  struct Case {
    const char* name;
    ValueList list;
    bool isTakeProfit;
    Value target;  // an open order, or a position when `isPosition`
    bool isPosition;
    Kind kind;
    const char* orderId;  // of the pick
  };
  const Case cases[] = {
      {"nothing listed", {}, false, position, true, Kind::none, ""},
      {"one candidate, whatever its price", {stop2}, false, position, true, Kind::one, "s2"},
      {"the moved leg only", {kStop, kTake}, true, position, true, Kind::one, "t1"},
      {"the one within the tolerance of the current stop", {stop2, kStop}, false, position, true, Kind::one, "s1"},
      {"both within it", {kStop, nearStop}, false, position, true, Kind::ambiguous, ""},
      {"several and no current price", {kStop, stop2}, false, with(position, {{"stopLossPrice", 0.0}}), true,
       Kind::ambiguous, ""},
      {"several and a current price that is no number", {kStop, stop2}, false,
       with(position, {{"stopLossPrice", nan}}), true, Kind::ambiguous, ""},
      {"several, none at the current price", {kStop, stop2}, false, with(position, {{"stopLossPrice", 85.0}}), true,
       Kind::ambiguous, ""},
      {"another key side", {with(kStop, {{"positionSide", "SHORT"}, {"side", "BUY"}})}, false, position, true,
       Kind::none, ""},
      {"another account, exchange or symbol",
       {with(kStop, {{"accountKey", "id:8"}}), with(kStop, {{"platform", "OKX"}}),
        with(kStop, {{"symbol", "ETH-USDT"}})},
       false, position, true, Kind::none, ""},
      {"a plain limit order is no TP/SL order",
       {with(kStop, {{"isTpSl", false}, {"algoSubType", ""}, {"reduceOnly", false}})}, false, position, true,
       Kind::none, ""},
      {"an open order's own TP/SL order among others", {kStop, with(stop2, {{"relatedOrderId", "m1"}})}, false, limit,
       false, Kind::one, "s2"},
      {"named by the client id", {kStop, with(stop2, {{"relatedClientOrderId", "c1"}})}, false, limit, false, Kind::one,
       "s2"},
      {"without one of its own, among all at its stop", {kStop, stop2}, false, limit, false, Kind::one, "s1"},
      {"without one of its own and no stop to tell them", {kStop, stop2}, false,
       with(limit, {{"stopLossPrice", 0.0}}), false, Kind::ambiguous, ""},
      {"a dragged TP/SL order is its own target", {kStop, stop2}, false, nearStop, false, Kind::one, "s3"},
  };
  for (const Case& c : cases) {
    const HtxTpSlTargets::Pick pick =
        c.isPosition
            ? HtxTpSlTargets::findHtxTpSlOrderForPosition(c.list, "id:7", c.isTakeProfit, c.target, "btc-usdt")
            : HtxTpSlTargets::findHtxTpSlOrderForOpenOrder(c.list, "id:7", c.isTakeProfit, c.target, "btc-usdt");
    EXPECT_EQ(pick.kind, c.kind) << c.name;
    if (c.kind == Kind::one) {
      EXPECT_EQ(pick.row.value("orderId").toString(), QLatin1String(c.orderId)) << c.name;
    }
  }
}

}  // namespace
}  // namespace kw
