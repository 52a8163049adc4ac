// A dragged take-profit or stop-loss line: the checks before anything moves,
// the route each exchange and target kind takes, and one move per order.
#include "services/order/modify/order_trade_line_tpsl_fixture.h"

#include "common/i18n/translation.h"

#include <cmath>
#include <limits>

namespace kw {
namespace {

using test::row;

enum class Target { futuresOrder, position, spotOrder, spotPosition };

class TpSlDispatchTest : public test::TpSlMoveFixture {
 protected:
  OrderResult moveTarget(const QString& key, Target target, const Value& r, double price = 95) {
    const bool futures = target == Target::futuresOrder || target == Target::position;
    const bool position = target == Target::position || target == Target::spotPosition;
    return move(key, futures, position, false, r, price);
  }
};

Value orderRow(const char* platform) {
  return row({{"accountKey", "id:1"}, {"platform", platform}, {"symbol", "BTCUSDT"}, {"orderId", "11"},
              {"type", "LIMIT"}, {"side", "BUY"}, {"price", 100}, {"qty", 1}});
}

Value with(Value row, const char* key, const char* value) {
  row.insert(QString::fromLatin1(key), QString::fromLatin1(value));
  return row;
}

Value positionRow(const char* platform) {
  return row({{"accountKey", "id:1"}, {"platform", platform}, {"symbol", "BTCUSDT"}, {"positionSide", "LONG"},
              {"qty", 1}});
}

TEST_F(TpSlDispatchTest, RefusalsComeBeforeAnythingIsLookedUpOrSent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    const char* key;
    Value row;
    double price;
    const char* code;
    const char* platform;
    const char* message;  // a translation key; empty: not checked here
  } cases[] = {
      {"no account, even with a price of 0", "id:99", row({{"platform", "OKX"}, {"symbol", "BTCUSDT"}}), 0,
       "account-not-found", "OKX", "account_not_found"},
      {"no account, no row platform", "", row({{"symbol", "BTCUSDT"}}), 100, "account-not-found", "", "account_not_found"},
      {"price 0", "id:1", orderRow("Binance"), 0, "price-invalid", "Binance", ""},
      {"negative price", "id:3", orderRow("OKX"), -3, "price-invalid", "OKX", ""},
      {"NaN", "id:1", orderRow("Binance"), nan, "price-invalid", "Binance", ""},
      {"infinity", "id:1", orderRow("Binance"), inf, "price-invalid", "Binance", ""},
      {"account without platform", "id:6", orderRow(""), 0, "price-invalid", "", ""},
      {"no symbol at all", "id:1", row({{"orderId", "1"}, {"rawSymbol", Value()}}), 100, "symbol-empty", "Binance",
       "missing_trading_pair"},
      {"blank symbol", "id:1", row({{"symbol", "  "}}), 100, "symbol-empty", "Binance", "missing_trading_pair"},
  };
  for (const auto& c : cases) {
    const OrderResult result = move(QString::fromLatin1(c.key), true, false, true, c.row, c.price);
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    EXPECT_EQ(result.platform, QString::fromLatin1(c.platform)) << c.name;
    if (*c.message) {
      EXPECT_EQ(messageOf(result), tr(QString::fromLatin1(c.message))) << c.name;
    }
    EXPECT_FALSE(messageOf(result).contains(u'@')) << c.name << ": " << messageOf(result).toStdString();
  }
  EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
  EXPECT_EQ(diagnostics.count("[TradeLine][modify-tpsl][start]"), 0);
}

TEST_F(TpSlDispatchTest, ARefusedPriceSaysWhichLegOfWhichSideAndAgainstWhatPrice) {
  Value shortOrder = orderRow("Binance");
  shortOrder.insert("positionSide", "SHORT");
  shortOrder.insert("currentPrice", 101.5);
  const OrderResult takeProfit = move("id:1", true, false, true, shortOrder, -2);
  EXPECT_EQ(messageOf(takeProfit).toStdString(),
            "Binance Short Take profit price is invalid: -2.0. Current Latest price: 101.5, Short Take profit must be "
            "below the current Latest price.");
  const OrderResult stopLoss = move("id:1", true, false, false, orderRow("Binance"), 0);
  EXPECT_EQ(messageOf(stopLoss).toStdString(),
            "Binance Long Stop loss price is invalid: 0.0. Current Latest price: 100.0, Long Stop loss must be below the "
            "current Latest price.");
}

TEST_F(TpSlDispatchTest, EachExchangeAndTargetKindTakesItsOwnRoute) {
  const Value htxTrigger = row({{"accountKey", "id:5"}, {"platform", "HTX"}, {"symbol", "btcusdt"}, {"orderId", "7"},
                                {"triggerPrice", 90}, {"type", "buy-stop-limit"}});
  // HTX refuses, before anything is sent, to place a conditional order
  // again as a plain limit.
  Value htxConditional = orderRow("HTX");
  htxConditional.insert(QStringLiteral("triggerPrice"), 90);
  const struct {
    const char* key;
    Target target;
    Value row;
    const char* code;
    const char* platform;
  } cases[] = {
      {"id:1", Target::futuresOrder, orderRow("Binance"), "binance-open-order-tpsl-target-missing", "Binance"},
      {"id:1", Target::position, positionRow("Binance"), "binance-position-tpsl-target-missing", "Binance"},
      {"id:1", Target::spotOrder, orderRow("Binance"), "binance-spot-order-list-id-missing", "Binance"},
      {"id:1", Target::spotPosition, positionRow("Binance"), "spot-position-tpsl-not-supported", "Binance"},
      {"id:8", Target::futuresOrder, orderRow("binance"), "binance-open-order-tpsl-target-missing", "binance"},
      {"id:8", Target::position, positionRow("binance"), "binance-position-tpsl-target-missing", "binance"},
      {"id:2", Target::spotPosition, positionRow("ByBit"), "spot-position-tpsl-not-supported", "ByBit"},
      // OKX's own roads, before anything is sent: an exchange service
      // without OKX's amends, no listed protective order, no order price.
      {"id:3", Target::futuresOrder, orderRow("OKX"), "amend-failed", "OKX"},
      {"id:3", Target::position, positionRow("OKX"), "okx-position-tpsl-target-missing", "OKX"},
      {"id:3", Target::spotOrder, row({{"instId", "BTC-USDT"}, {"ordId", "3"}}),
       "okx-spot-open-order-tpsl-replace-missing-context", "OKX"},
      // Bitget's paths need its own futures adapter, which this fixture has not.
      {"id:4", Target::futuresOrder, with(orderRow("Bitget"), "productType", "USDT-FUTURES"),
       "bitget-futures-adapter-missing", "Bitget"},
      {"id:4", Target::position, positionRow("Bitget"), "adapter-missing", "Bitget"},
      // A plain limit order reaches Bitget's own replacement, which needs
      // Bitget's adapter.
      {"id:4", Target::spotOrder, orderRow("Bitget"), "bitget-spot-adapter-missing", "Bitget"},
      {"id:5", Target::futuresOrder, htxConditional, "htx-open-order-tpsl-conditional-unsupported", "HTX"},
      {"id:5", Target::position, positionRow("HTX"), "htx-position-tpsl-target-missing", "HTX"},
      {"id:5", Target::spotOrder, orderRow("HTX"), "spot-open-order-tpsl-not-supported", "HTX"},
      {"id:5", Target::spotOrder, htxTrigger, "htx-spot-trigger-main-tpsl-not-supported", "HTX"},
      {"id:6", Target::futuresOrder, orderRow("Binance"), "open-order-tpsl-not-supported", ""},
      {"id:6", Target::position, positionRow("Binance"), "position-tpsl-not-supported", ""},
      {"id:6", Target::spotOrder, orderRow("Binance"), "spot-open-order-tpsl-not-supported", ""},
      {"id:7", Target::futuresOrder, orderRow("Kraken"), "open-order-tpsl-not-supported", "Kraken"},
      {"id:7", Target::position, positionRow("Kraken"), "position-tpsl-not-supported", "Kraken"},
      {"id:7", Target::spotOrder, orderRow("Kraken"), "spot-open-order-tpsl-not-supported", "Kraken"},
  };
  const std::map<QString, QString> messages{
      {"open-order-tpsl-not-supported", "current_platform_does_not_support_dragging_to_modify_order_tp_sl"},
      {"position-tpsl-not-supported", "current_platform_does_not_support_dragging_to_modify_position_tp_sl"},
      {"spot-position-tpsl-not-supported", "current_platform_spot_open_order_tpsl_modify_unsupported"},
      {"spot-open-order-tpsl-not-supported", "current_platform_spot_open_order_tpsl_modify_unsupported"},
      {"htx-spot-trigger-main-tpsl-not-supported", "current_platform_spot_open_order_tpsl_modify_unsupported"},
      {"trade-line-modify-unavailable", "trade_line_modify_unavailable"},
      {"bitget-futures-adapter-missing", "platform_futures_adapter_unavailable"},
      {"adapter-missing", "platform_futures_adapter_unavailable"},
      {"binance-open-order-tpsl-target-missing", "not_found_modifiable_tp_sl_order"},
      {"binance-position-tpsl-target-missing", "not_found_modifiable_tp_sl_order"},
      {"binance-spot-order-list-id-missing", "not_found_modifiable_tp_sl_order"},
      {"htx-open-order-tpsl-conditional-unsupported", "htx_conditional_order_tpsl_unsupported"},
      {"htx-position-tpsl-target-missing", "not_found_modifiable_tp_sl_order"},
      {"amend-failed", "okx_tpsl_amend_unavailable"},
      {"okx-position-tpsl-target-missing", "not_found_modifiable_tp_sl_order"},
      {"okx-spot-open-order-tpsl-replace-missing-context", "platform_spot_order_price_or_qty_invalid_cannot_modify_tpsl"},
      {"bitget-spot-adapter-missing", "platform_spot_adapter_unavailable"},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.key) + " " + std::to_string(int(c.target)) + " " + c.code;
    const OrderResult result = moveTarget(QString::fromLatin1(c.key), c.target, c.row);
    EXPECT_FALSE(result.success) << name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << name;
    EXPECT_EQ(result.platform, QString::fromLatin1(c.platform)) << name;
    EXPECT_EQ(messageOf(result), tr(messages.at(QString::fromLatin1(c.code)), {{QStringLiteral("platform"), result.platform}}))
        << name;
  }
  // Bybit's own roads, here without Bybit's adapters and amend: the futures
  // order's new order is checked and refused before any cancel, the spot
  // order goes to the amend, which cannot be sent.
  const OrderResult bybitFutures = moveTarget(QStringLiteral("id:2"), Target::futuresOrder, orderRow("ByBit"));
  EXPECT_FALSE(bybitFutures.success);
  EXPECT_EQ(bybitFutures.requestId, QStringLiteral("adapter-missing"));
  const OrderResult bybitSpot = moveTarget(QStringLiteral("id:2"), Target::spotOrder, orderRow("ByBit"));
  EXPECT_FALSE(bybitSpot.success);
  EXPECT_EQ(bybitSpot.requestId, QStringLiteral("bybit-spot-open-order-amend-failed"));
  EXPECT_EQ(bybitSpot.platform, QStringLiteral("Bybit"));
  EXPECT_TRUE(log.isEmpty()) << "no route sent anything: " << log.join(u',').toStdString();
  EXPECT_TRUE(tradingStop->sent.isEmpty());
  EXPECT_EQ(diagnostics.count("[TradeLine][modify-tpsl][start] platform=ByBit accountKey=id:2 isPosition=false "
                              "symbol=BTCUSDT isTakeProfit=false newPrice=95.0 orderId=11 algoId="),
            2)
      << "one start line for the futures and one for the spot order";
}

TEST_F(TpSlDispatchTest, ABybitPositionMoveSetsTheTradingStopAndPatchesOnlyTheMovedLeg) {
  const Value position = row({{"accountKey", "id:2"}, {"platform", "ByBit"}, {"symbol", "BTCUSDT"},
                              {"positionSide", "long"}, {"mode", "linear"}, {"qty", 1},
                              {"takeProfitPrice", 120}, {"stopLossPrice", 80}});
  Value listed = position.shallowCopy();
  listed.insert("positionSide", "LONG");
  service.futuresPositions.assign({listed});

  const OrderResult moved = move("id:2", true, true, false, position, 85);
  ASSERT_TRUE(moved.success) << messageOf(moved).toStdString();
  EXPECT_EQ(moved.platform, "ByBit");
  EXPECT_EQ(moved.requestId, "bybit-position-trading-stop");
  EXPECT_EQ(tradingStop->sent, QStringList{"BTCUSDT|long|tp=120|sl=85"});
  const Value shown = service.futuresPositions.items().front();
  EXPECT_EQ(shown.value("stopLossPrice").toDouble(), 85) << "the side's letter case does not hide the row";
  EXPECT_EQ(shown.value("takeProfitPrice").toDouble(), 120);
  const auto cue = service.pendingTpSlCue(OrderRows::pendingPositionCueKey("id:2", false, position));
  ASSERT_TRUE(cue.has_value());
  EXPECT_EQ(cue->price, 85);
  EXPECT_FALSE(service.pendingTpSlCue(OrderRows::pendingPositionCueKey("id:2", true, position)).has_value());

  // A refused trading stop changes nothing locally.
  tradingStop->reply = row({{"success", false}, {"message", "risk limit"}});
  const OrderResult refused = move("id:2", true, true, true, position, 130);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.requestId, "tpsl-update-failed");
  EXPECT_EQ(messageOf(refused), "risk limit");
  EXPECT_EQ(service.futuresPositions.items().front().value("takeProfitPrice").toDouble(), 120);
  EXPECT_FALSE(service.pendingTpSlCue(OrderRows::pendingPositionCueKey("id:2", true, position)).has_value());
}

TEST_F(TpSlDispatchTest, ASecondMoveOfTheSameOrderWaitsForNoneAndIsRefused) {
  const Value stop = row({{"accountKey", "id:1"}, {"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"algoId", "500"},
                          {"type", "STOP_MARKET"}, {"side", "SELL"}, {"reduceOnly", true}, {"qty", 1},
                          {"stopLossPrice", 90}});
  service.futuresOpenOrders.assign({stop});
  Completion gate;
  futures->gate = gate;
  const auto first = startMove("id:1", true, false, false, stop, 92);
  ASSERT_FALSE(first->has_value()) << "the cancel is held";

  const struct {
    const char* name;
    const char* key;
    bool isTakeProfit;
    bool isPosition;
    Value row;
    bool refused;
  } cases[] = {
      {"the same order's stop loss", "id:1", false, false, stop, true},
      {"the same order's other leg", "id:1", true, false, stop, true},
      {"another row standing for the same stop", "id:1", false, false, row({{"symbol", "BTCUSDT"}, {"algoId", "501"}}),
       true},
      {"the position the stop protects", "id:1", false, true, positionRow("Binance"), true},
      {"another account's order", "id:3", false, false, stop, false},
  };
  for (const auto& c : cases) {
    const OrderResult result = move(QString::fromLatin1(c.key), true, c.isPosition, c.isTakeProfit, c.row, 93);
    EXPECT_EQ(result.requestId == "modify-in-progress", c.refused) << c.name << ": " << result.requestId.toStdString();
    if (c.refused) {
      EXPECT_EQ(messageOf(result), tr("trade_line_move_in_progress")) << c.name;
      EXPECT_EQ(result.platform, "Binance") << c.name;
    }
  }
  EXPECT_EQ(futures->cancels.size(), 1u) << "only the first move cancelled anything";

  gate.complete();
  futures->gate.reset();
  ASSERT_TRUE(first->has_value());
  EXPECT_TRUE((*first)->success) << messageOf(**first).toStdString();
  // Once the first move ended, the order can be moved again.
  service.futuresOpenOrders.assign({stop});
  EXPECT_NE(move("id:1", true, false, false, stop, 94).requestId, "modify-in-progress");
}

}  // namespace
}  // namespace kw
