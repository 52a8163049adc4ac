#include "trading/use_cases/futures_open_order_modify_support.h"

#include "common/i18n/translation.h"
#include "foundation/service_registry.h"
#include "trading/trade_lines/trade_line_test_rows.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Support = FuturesOpenOrderModifySupport;

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

class FuturesOpenOrderModifySupportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(Locale{QStringLiteral("en"), QStringLiteral("US")});
    Support::setSnapshotGateway(&gateway);
  }
  void TearDown() override {
    Support::setSnapshotGateway(nullptr);
    Translations::instance().setLocale(Locale{QStringLiteral("en"), QStringLiteral("US")});
  }

  test::RowsSnapshotGateway gateway;
  ValueList& live = gateway.futures;
};

TEST_F(FuturesOpenOrderModifySupportTest, AnOverlayRowGetsItsLiveOrdersIdentityAndMissingFields) {
  const Value legs = Value(ValueList{row({{"algoId", "91"}, {"type", "TAKE_PROFIT_MARKET"}})});
  live = {row({{"accountKey", "id:1"}, {"symbol", "ETHUSDT"}, {"orderId", "5"}, {"tickSz", "0.1"}}),
          row({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"orderId", "7"}, {"attachAlgoOrds", legs},
               {"instId", "BTC-USDT-SWAP"}, {"tpTriggerPx", "110"}, {"rawSymbol", "BTC-USDT"}})};
  const Value overlay = row({{"accountKey", " id:1 "}, {"symbol", "btcusdt"}, {"isPendingModify", true},
                             {"orderId", "pending-1"}, {"pendingSourceOrderId", " 7 "}, {"pendingSourceAlgoId", "  "},
                             {"attachAlgoOrds", Value::list()}, {"instId", "  "}, {"tpTriggerPx", "120"}});
  const Value resolved = Support::resolveSourceRow(overlay);
  EXPECT_EQ(resolved.value("orderId"), Value(QStringLiteral("7")));
  EXPECT_FALSE(resolved.contains(QStringLiteral("algoId"))) << "a blank source id is not put back";
  EXPECT_EQ(resolved.value("resolvedFromPendingSource"), Value(true));
  EXPECT_EQ(resolved.value("attachAlgoOrds"), legs);
  EXPECT_EQ(resolved.value("instId"), Value(QStringLiteral("BTC-USDT-SWAP")));
  EXPECT_EQ(resolved.value("rawSymbol"), Value(QStringLiteral("BTC-USDT")));
  EXPECT_EQ(resolved.value("tpTriggerPx"), Value(QStringLiteral("120"))) << "the overlay's own value stays";
  EXPECT_FALSE(resolved.contains(QStringLiteral("tickSz")));
  EXPECT_EQ(overlay.value("orderId"), Value(QStringLiteral("pending-1"))) << "the input is left alone";
}

TEST_F(FuturesOpenOrderModifySupportTest, TheLiveOrderIsFoundByAccountSymbolAndOneSharedId) {
  live = {row({{"accountKey", "id:2"}, {"symbol", "BTCUSDT"}, {"orderId", "1"}, {"n", 0}}),
          row({{"accountKey", "id:1"}, {"symbol", "ETHUSDT"}, {"orderId", "1"}, {"n", 1}}),
          row({{"accountKey", "id:1"}, {"symbol", ""}, {"ordId", "1"}, {"n", 2}}),
          row({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"algoClOrdId", "c9"}, {"n", 3}})};
  struct Case {
    const char* name;
    Value row;
    std::optional<int> found;
  };
  const std::vector<Case> cases = {
      {"order id against ordId, empty live symbol", row({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"orderId", "1"}}), 2},
      {"empty row symbol matches by id alone", row({{"accountKey", "id:1"}, {"orderId", "1"}}), 1},
      {"client algo id alias", row({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"clientAlgoId", "c9"}}), 3},
      {"other account", row({{"accountKey", "id:3"}, {"orderId", "1"}}), std::nullopt},
      {"no shared id", row({{"accountKey", "id:1"}, {"orderId", "2"}, {"clientOrderId", ""}}), std::nullopt},
      {"no ids at all", row({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Value> found = Support::findRawOpenOrderByIdentity(c.row);
    ASSERT_EQ(found.has_value(), c.found.has_value());
    if (found) {
      EXPECT_EQ(found->value("n"), Value(qint64(*c.found)));
    }
  }
}

TEST_F(FuturesOpenOrderModifySupportTest, ABybitTargetIsOpenOnlyWhileABybitOrderHoldsIt) {
  live = {row({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"orderId", "1"}, {"platform", " bybit "}}),
          row({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"orderId", "2"}, {"platform", "OKX"}})};
  EXPECT_TRUE(Support::isBybitTargetOrderStillOpen("id:1", "BTCUSDT", row({{"orderId", "1"}})));
  EXPECT_FALSE(Support::isBybitTargetOrderStillOpen("id:1", "BTCUSDT", row({{"orderId", "2"}})));
  EXPECT_FALSE(Support::isBybitTargetOrderStillOpen("id:1", "ETHUSDT", row({{"orderId", "1"}})));
}

TEST_F(FuturesOpenOrderModifySupportTest, TheOrderKindFollowsTypeAlgoTypeAndLabel) {
  struct Case {
    bool conditional;
    QString type;
    Value row;
    OrderTypeKind kind;
    bool chinese = false;
  };
  const std::vector<Case> cases = {
      {false, "STOP_MARKET", row({}), OrderTypeKind::limit},
      {true, "STOP", row({{"typeLabel", "Stop market"}}), OrderTypeKind::marketStopLoss},
      {true, "LIMIT", row({}), OrderTypeKind::limitStopLoss},
      {true, "TRIGGER", row({{"typeLabel", "limit then market"}}), OrderTypeKind::marketStopLoss},
      {true, "STOP_LIMIT", row({{"typeLabel", "Market price"}}), OrderTypeKind::limitStopLoss},
      {true, "TRIGGER", row({{"algoOrderType", " take_profit_limit "}}), OrderTypeKind::limitStopLoss},
      {true, "TRIGGER", row({{"typeLabel", "限价止损"}}), OrderTypeKind::limitStopLoss, true},
      {true, "TRIGGER", row({{"typeLabel", "市价止损"}}), OrderTypeKind::marketStopLoss, true},
      {true, "TRIGGER", row({}), OrderTypeKind::marketStopLoss},
  };
  for (const Case& c : cases) {
    Translations::instance().setLocale(c.chinese ? Locale{"zh", "CN"} : Locale{"en", "US"});
    EXPECT_EQ(Support::resolveOrderTypeKind(c.conditional, c.type, c.row), c.kind)
        << c.type.toStdString() << " " << c.row.debugString().toStdString();
  }
}

TEST_F(FuturesOpenOrderModifySupportTest, TriggerAndReferencePrices) {
  const std::vector<std::pair<Value, double>> triggers = {
      {row({{"stopPrice", "95.5"}, {"takeProfitPrice", 100}}), 95.5},
      {row({{"takeProfitPrice", 100}, {"stopLossPrice", 90}}), 0},
      {row({{"takeProfitPrice", "100"}, {"stopLossPrice", "abc"}}), 100},
      {row({{"stopPrice", -1}, {"stopLossPrice", 90}}), 90},
      {row({}), 0},
  };
  for (const auto& [r, price] : triggers) EXPECT_EQ(Support::resolveTriggerPrice(r), price) << r.debugString().toStdString();

  const std::vector<std::tuple<Value, double, double>> references = {
      {row({{"currentPrice", "101"}, {"price", 99}}), 5, 101},
      {row({{"currentPrice", 0}, {"price", "99"}}), 5, 99},
      {row({{"price", ""}}), 5, 5},
      {row({}), -1, 0},
  };
  for (const auto& [r, fallback, price] : references) EXPECT_EQ(Support::resolveReferencePrice(r, fallback), price);
}

TEST_F(FuturesOpenOrderModifySupportTest, AlgoTypeOfAConditionalEntryOrder) {
  const Value grouped = Value(ValueList{row({{"reduceOnly", true}, {"type", "TAKE_PROFIT_MARKET"}}),
                                        row({{"algoOrderType", "stop"}})});
  const Value protectiveOnly = Value(ValueList{row({{"closePosition", "true"}, {"type", "TAKE_PROFIT"}})});
  struct Case {
    bool sl, tp, binance, trigger;
    Value row;
    QString type;
  };
  const std::vector<Case> cases = {
      {true, false, true, true, row({{"groupedOrders", grouped}}), "STOP"},
      {true, false, true, true, row({{"groupedOrders", protectiveOnly}}), "TAKE_PROFIT"},
      {false, false, true, true, row({{"type", "LIMIT"}, {"planType", "stop_market"}}), "STOP_MARKET"},
      {false, true, false, true, row({{"groupedOrders", grouped}}), "TAKE_PROFIT_MARKET"},
      {true, false, true, false, row({{"type", "TAKE_PROFIT"}}), "STOP_MARKET"},
      {true, true, false, false, row({{"type", "TAKE_PROFIT"}}), ""},
      {false, false, false, false, row({{"planType", "profit_plan"}}), "TAKE_PROFIT_MARKET"},
      {false, false, false, false, row({{"type", "stop_limit"}}), "STOP_MARKET"},
      {false, false, false, false, row({{"planType", "loss_plan"}}), "STOP_MARKET"},
      {false, false, false, false, row({{"type", "LIMIT"}}), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Support::resolveAlgoType(c.sl, c.tp, c.binance, c.trigger, c.row), c.type)
        << c.row.debugString().toStdString();
  }
}

TEST_F(FuturesOpenOrderModifySupportTest, BinanceProtectiveLegFields) {
  const Value leg = row({{"algoOrderType", "take_profit"}, {"triggerPriceType", " Mark "}, {"priceProtect", "TRUE "}});
  const Value plain = row({{"type", "LIMIT"}});
  EXPECT_EQ(Support::resolveBinanceProtectiveAlgoType(leg, plain, false), QStringLiteral("TAKE_PROFIT"));
  EXPECT_EQ(Support::resolveBinanceProtectiveAlgoType(std::nullopt, row({{"type", "stop"}}), true), QStringLiteral("STOP"));
  EXPECT_EQ(Support::resolveBinanceProtectiveAlgoType(std::nullopt, plain, true), QStringLiteral("TAKE_PROFIT_MARKET"));
  EXPECT_EQ(Support::resolveBinanceProtectiveAlgoType(std::nullopt, plain, false), QStringLiteral("STOP_MARKET"));

  EXPECT_EQ(Support::resolveBinanceWorkingType(leg, plain), QStringLiteral("MARK_PRICE"));
  EXPECT_EQ(Support::resolveBinanceWorkingType(std::nullopt, row({{"workingType", " contract_price "}})),
            QStringLiteral("CONTRACT_PRICE"));
  EXPECT_EQ(Support::resolveBinanceWorkingType(row({{"workingType", "LAST"}}), plain), QStringLiteral("CONTRACT_PRICE"));

  const std::vector<std::pair<Value, std::optional<bool>>> protects = {
      {Value(QStringLiteral("TRUE ")), true}, {Value(qint64(0)), false}, {Value(QStringLiteral("yes")), std::nullopt},
      {Value(false), false},                  {Value(2.5), true},        {Value(QStringLiteral(" 0")), false}};
  for (const auto& [value, expected] : protects) {
    EXPECT_EQ(Support::resolveBinancePriceProtect(row({{"priceProtect", value}}), plain), expected)
        << value.debugString().toStdString();
  }
  EXPECT_EQ(Support::resolveBinancePriceProtect(row({}), row({{"priceProtect", "1"}})), true) << "the row's value";
  EXPECT_EQ(Support::resolveBinancePriceProtect(std::nullopt, plain), std::nullopt);
}

TEST_F(FuturesOpenOrderModifySupportTest, BinanceCloseSide) {
  const Value sellLeg = Value(ValueList{row({{"side", "BUY"}}), row({{"reduceOnly", 1}, {"side", "sell"}})});
  const std::vector<std::pair<Value, OrderSide>> cases = {
      {row({{"side", "SELL"}}), OrderSide::buy},
      {row({{"side", "BUY"}}), OrderSide::sell},
      {row({{"side", ""}}), OrderSide::sell},
      {row({{"side", " buy "}, {"closePosition", true}}), OrderSide::buy},
      {row({{"side", "BUY"}, {"groupedOrders", sellLeg}}), OrderSide::sell},
      {row({{"side", "SELL"}, {"groupedOrders", sellLeg}}), OrderSide::sell},
  };
  for (const auto& [r, side] : cases) {
    EXPECT_EQ(Support::resolveBinanceTpSlCloseSide(r), side) << r.debugString().toStdString();
  }
}

TEST_F(FuturesOpenOrderModifySupportTest, ATriggerThatWouldFireAtOnceIsRefused) {
  struct Case {
    QString type;
    bool isTp;
    OrderSide close;
    double reference;
    double trigger;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"STOP_MARKET", false, OrderSide::sell, 100, 100, true},
      {"STOP_MARKET", false, OrderSide::sell, 100, 101, true},
      {"STOP_MARKET", false, OrderSide::sell, 100, 99.9, false},
      {"stop", false, OrderSide::buy, 100, 100, true},
      {"STOP", false, OrderSide::buy, 100, 100.1, false},
      {"TAKE_PROFIT_MARKET", true, OrderSide::sell, 100, 99, true},
      {"TAKE_PROFIT_MARKET", true, OrderSide::sell, 100, 101, false},
      {"TAKE_PROFIT", true, OrderSide::buy, 100, 101, true},
      {"LIMIT", true, OrderSide::buy, 100, 101, false},
      {"STOP_MARKET", false, OrderSide::sell, 0, 101, false},
      {"STOP_MARKET", false, OrderSide::sell, 100, 0, false},
  };
  for (const Case& c : cases) {
    const std::optional<QString> message =
        Support::validateBinanceProtectiveTrigger(c.type, c.isTp, c.close, c.reference, c.trigger);
    EXPECT_EQ(message.has_value(), c.refused) << c.type.toStdString() << " " << c.trigger;
  }
  EXPECT_EQ(Support::validateBinanceProtectiveTrigger(" stop_market ", false, OrderSide::sell, 100, 101).value_or(""),
            QStringLiteral("The Stop loss price would trigger immediately on Binance. Please adjust and try again. "
                           "Current reference price: 100.0000, order direction: SELL (close long), order type: "
                           "STOP_MARKET"));
  Translations::instance().setLocale(Locale{"zh", "CN"});
  const QString chinese =
      Support::validateBinanceProtectiveTrigger("TAKE_PROFIT", true, OrderSide::buy, 100, 101).value_or("");
  EXPECT_TRUE(chinese.startsWith(QStringLiteral("止盈 价格"))) << chinese.toStdString();
  EXPECT_TRUE(chinese.contains(QStringLiteral("BUY(平空)"))) << chinese.toStdString();
}

}  // namespace
}  // namespace kw
