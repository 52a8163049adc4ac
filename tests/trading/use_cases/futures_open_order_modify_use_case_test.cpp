// Inline edits of futures open orders on the other exchanges' routes,
// through recording order adapters: the checks before anything is sent,
// cancel and resubmit (HTX in contracts, Bybit's trigger direction and
// cancels), Bitget's adjustments and the overlay's timed removal.
#include "common/i18n/translation.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/futures/bitget_futures_rows.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/okx/futures/okx_swap_rows.h"
#include "exchanges/okx/modify/okx_order_amends.h"
#include "services/order/modify/order_modify_fixture.h"
#include "services/platform/scoped_registrations.h"
#include "services/settings/config_service.h"
#include "trading/use_cases/futures_open_order_modify_panel.h"
#include "trading/use_cases/futures_open_order_modify_support.h"
#include "trading/use_cases/position_use_case_panels.h"
#include "trading/trade_lines/trade_line_test_rows.h"

namespace kw {
namespace {

using test::row;

// OKX's amends of an order's TP/SL, recording each and answering success.
class OkxAmendExchange : public test::ListsFakeExchange, public OkxTpSlAmends {
 public:
  OkxAmendExchange() : ListsFakeExchange(QStringLiteral("OKX")) {}
  QCoro::Task<Value> amendAttachedTpSlOrder(QString, SecretText, SecretText, SecretText, QString, Value, QString,
                                            std::optional<double>, QString, std::optional<double>) override {
    sent.push_back(QStringLiteral("attached"));
    co_return Value::object({{QStringLiteral("success"), true}});
  }
  QCoro::Task<Value> amendAlgoOrder(SecretText, SecretText, SecretText, std::optional<QString> algoId,
                                    std::optional<QString>, std::optional<double> stopLoss, QString,
                                    std::optional<double> takeProfit) override {
    sent.push_back(algoId.value_or(QStringLiteral("-")) + QStringLiteral("|tp=") + test::priceText(takeProfit) +
                   QStringLiteral("|sl=") + test::priceText(stopLoss));
    co_return Value::object({{QStringLiteral("success"), true}, {QStringLiteral("algoId"), algoId.value_or(QString())}});
  }
  QStringList sent;
};

class OpenOrderModifyRoutesTest : public test::OrderModifyFixture {
 protected:
  OpenOrderModifyRoutesTest() {
    // As their registrations say: Binance's, Bitget's and HTX's placed
    // futures orders come back by their streams, with no read of the lists.
    registrations.installRulesOf({BinanceService::platformRegistration(), BitGetService::platformRegistration(),
                                  HtxService::platformRegistration()});
    test::putUseCaseAudio(recorder.calls);
    FuturesOpenOrderModifySupport::setSnapshotGateway(&live);
  }
  ~OpenOrderModifyRoutesTest() override { FuturesOpenOrderModifySupport::setSnapshotGateway(nullptr); }

  // A BUY limit order of 2 at 100 on the platform's account.
  static Value order(const char* platform, std::initializer_list<std::pair<QString, Value>> extra = {}) {
    Value out = row({{"accountKey", keyOf(QString::fromLatin1(platform))},
                     {"platform", platform},
                     {"symbol", "BTCUSDT"},
                     {"side", "BUY"},
                     {"type", "LIMIT"},
                     {"price", 100},
                     {"qty", 2},
                     {"orderId", "o-1"},
                     {"currentPrice", 101}});
    for (const auto& [key, value] : extra) out.insert(key, value);
    return out;
  }
  bool modify(FuturesOpenOrderModifyIntent intent) {
    FuturesOpenOrderModifyUseCase useCase(service);
    return test::awaitSync(useCase.execute(std::move(intent), recorder.panel()));
  }
  test::ModifyRecordingAdapter& futures(const char* platform) { return adapter(QString::fromLatin1(platform), true); }
  static QString extraText(const OrderRequest& request, const char* key) {
    const Value value = request.extra.value(QLatin1String(key));
    return value.isNull() ? QStringLiteral("-") : OrderRows::text(value);
  }

  // Fetches of the exchange's futures open orders so far.
  int openOrderFetches(const char* exchangeName) {
    settle();
    return exchange(QString::fromLatin1(exchangeName)).calls[QStringLiteral("openOrders")];
  }

  test::ScopedRegistrations registrations;
  test::RowsSnapshotGateway live;
  test::OpenOrderModifyPanelRecorder recorder;
};

TEST_F(OpenOrderModifyRoutesTest, BadEditsAreRefusedBeforeAnythingIsSentOrShown) {
  const std::optional<double> none;
  const struct {
    const char* name;
    FuturesOpenOrderModifyIntent intent;
    const char* message;  // nullptr: answered true without a call
  } cases[] = {
      {"no symbol", {order("HTX", {{"symbol", ""}}), 99.0}, "missing_account_symbol_platform_cannot_modify_order"},
      {"no account",
       {order("HTX", {{"accountKey", " "}}), 99.0},
       "missing_account_symbol_platform_cannot_modify_order"},
      {"no platform", {order("HTX", {{"platform", ""}}), 99.0}, "missing_account_symbol_platform_cannot_modify_order"},
      {"a plain market order", {order("HTX", {{"type", "MARKET"}}), 99.0}, "only_limit_orders_supported_modify"},
      {"no quantity", {order("HTX", {{"qty", 0}}), 99.0}, "invalid_price_or_quantity"},
      {"a limit price of 0", {order("HTX"), 0.0}, "invalid_price_or_quantity"},
      {"a conditional order without trigger",
       {order("HTX", {{"type", "STOP_MARKET"}}), none, 130.0},
       "missing_trigger_price_cannot_modify_conditional_order"},
      {"the same price retyped", {order("HTX"), 100.000000001}, nullptr},
      {"the same TP retyped", {order("HTX", {{"takeProfitPrice", 120}}), none, 120.0}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.calls.clear();
    EXPECT_EQ(modify(c.intent), c.message == nullptr);
    EXPECT_EQ(recorder.calls, c.message ? QStringList{"alert " + tr(QString::fromLatin1(c.message))} : QStringList{});
    EXPECT_EQ(sentCount(), 0u);
  }
}

// Until the exchange's rules of the market arrive an edit sends nothing:
// cancel and resubmit would cancel the order before its replacement is refused.
TEST_F(OpenOrderModifyRoutesTest, AnEditBeforeTheSymbolRulesArriveSendsNothingAndSaysSo) {
  ConfigService& config = ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  config.futuresSymbolCatalog().assign({row({{"platform", "OKX"}, {"symbol", "BTC-USDT-SWAP"}})});
  EXPECT_FALSE(modify({order("ByBit"), 99.0}));
  EXPECT_EQ(recorder.calls, QStringList{"alert " + tr(QStringLiteral("symbol_rules_not_arrived_nothing_sent"),
                                                      {{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                                       {QStringLiteral("platform"), QStringLiteral("ByBit")}})});
  EXPECT_EQ(sentCount(), 0u);

  config.futuresSymbolCatalog().assign({row({{"platform", "ByBit"}, {"symbol", "BTCUSDT"}})});
  recorder.calls.clear();
  EXPECT_TRUE(modify({order("ByBit"), 99.0})) << recorder.calls.join(u'|').toStdString();
  EXPECT_GT(sentCount(), 0u);
  ServiceRegistry::instance().remove<ConfigService>({}, true);
}

// HTX counts futures orders in contracts: the replacement goes in the
// row's contracts, and the overlay moves onto the new order's ids.
TEST_F(OpenOrderModifyRoutesTest, AnHtxOrderIsPlacedAgainInItsContracts) {
  futures("HTX").placedRaw =
      Value::object({{"data", Value::object({{"order_id_str", "88"}, {"client_order_id", "c-88"}})}});
  ASSERT_TRUE(modify({order("HTX", {{"baseQty", 0.002}}), 99.0}));
  EXPECT_EQ(openOrderFetches("HTX"), 0) << "HTX's rows follow the new identity instead";

  ASSERT_EQ(futures("HTX").cancels.size(), 1u);
  ASSERT_EQ(futures("HTX").submits.size(), 1u);
  const OrderRequest& sent = futures("HTX").submits.front();
  EXPECT_EQ(sent.quantity, 2);
  EXPECT_EQ(extraText(sent, "htxQuantityInContract"), QStringLiteral("true"));
  EXPECT_EQ(sent.price, 99);
  EXPECT_EQ(sent.type, OrderTypeKind::limit);
  EXPECT_EQ(OrderRows::text(recorder.lastNextRow.value("orderId")), QStringLiteral("88"));
  EXPECT_EQ(OrderRows::text(recorder.lastNextRow.value("clientOrderId")), QStringLiteral("c-88"));
  EXPECT_EQ(OrderRows::text(recorder.lastNextRow.value("status")), QStringLiteral("SUBMITTED"));
  EXPECT_EQ(recorder.calls, (QStringList{"overlay price=99 qty=2 tp=0 sl=0 changed=00 same=0", "identity", "open"}));
}

TEST_F(OpenOrderModifyRoutesTest, ABybitConditionalOrderKeepsOnlyAValidTriggerDirection) {
  const struct {
    int direction;
    const char* sent;
  } cases[] = {{1, "1"}, {2, "2"}, {3, "-"}, {0, "-"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    futures("ByBit").submits.clear();
    futures("ByBit").cancels.clear();
    ASSERT_TRUE(
        modify({order("ByBit",
                      {{"type", "STOP_LIMIT"}, {"isAlgo", true}, {"stopPrice", 95}, {"triggerDirection", c.direction}}),
                98.0}));
    ASSERT_EQ(futures("ByBit").cancels.size(), 1u);
    EXPECT_EQ(futures("ByBit").cancels.front().value("strictCancelVerify"), Value(true));
    ASSERT_EQ(futures("ByBit").submits.size(), 1u);
    const OrderRequest& sent = futures("ByBit").submits.front();
    EXPECT_EQ(extraText(sent, "bybitTriggerDirection"), QString::fromLatin1(c.sent));
    EXPECT_EQ(sent.triggerPrice, 95) << "the trigger stays";
    EXPECT_EQ(sent.price, 98);
    EXPECT_EQ(sent.type, OrderTypeKind::limitStopLoss);
  }
  EXPECT_GT(openOrderFetches("ByBit"), 0);
}

// A Bybit cancel that failed places the replacement only when the exchange
// said the order is gone (unfilled); an order merely missing from our own
// list is never taken as cancelled.
TEST_F(OpenOrderModifyRoutesTest, AFailedBybitCancelGoesOnOnlyOnTheExchangesWord) {
  const struct {
    const char* name;
    Value answer;
    bool placed;
  } cases[] = {
      {"refused, not in our list", row({{"success", false}, {"msg", "timeout"}}), false},
      {"settled as missing", row({{"success", false}, {"msg", "not found"}, {"cancelSettled", "missing"}}), true},
      {"settled as filled", row({{"success", false}, {"msg", "filled"}, {"cancelSettled", "filled"}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.calls.clear();
    futures("ByBit").submits.clear();
    futures("ByBit").cancelAnswer = c.answer;
    EXPECT_EQ(modify({order("ByBit"), 98.0}), c.placed);
    EXPECT_EQ(futures("ByBit").submits.size(), c.placed ? 1u : 0u);
    if (!c.placed) {
      ASSERT_FALSE(recorder.calls.isEmpty());
      EXPECT_TRUE(recorder.calls.back().startsWith("alert " + tr(QStringLiteral("modify_failed")) + ": "))
          << recorder.calls.back().toStdString();
      EXPECT_TRUE(recorder.calls.contains(QStringLiteral("cleared")));
    }
  }
}

// OKX and Bitget change an order's TP/SL in place (the overlay may keep
// its ids); Bitget's needs its own futures adapter. A reduce-only Bitget plan
// order that clears a leg is cancelled and placed again instead.
TEST_F(OpenOrderModifyRoutesTest, OkxAndBitgetTpSlChangesTakeTheirOwnRoutes) {
  const struct {
    const char* name;
    Value row;
    FuturesOpenOrderModifyIntent intent;
    size_t sent;
    const char* overlay;
  } cases[] = {
      {"Bitget TP change",
       order("Bitget", {{"takeProfitPrice", 120}}),
       {Value(), std::nullopt, 125.0},
       0,
       "overlay price=100 qty=2 tp=125 sl=0 changed=10 same=1"},
      {"OKX SL change",
       order("OKX"),
       {Value(), std::nullopt, std::nullopt, 90.0},
       0,
       "overlay price=100 qty=2 tp=0 sl=90 changed=01 same=1"},
      {"a reduce-only Bitget plan clearing its TP",
       order("Bitget", {{"isPlan", true}, {"reduceOnly", true}, {"takeProfitPrice", 120}}),
       {Value(), std::nullopt, std::nullopt, std::nullopt, true},
       2,
       "overlay price=100 qty=2 tp=0 sl=0 changed=10 same=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.calls.clear();
    for (const auto& a : adapters) {
      a->cancels.clear();
      a->submits.clear();
    }
    FuturesOpenOrderModifyIntent intent = c.intent;
    intent.row = c.row;
    modify(intent);
    EXPECT_EQ(sentCount(), c.sent);
    EXPECT_EQ(recorder.calls.value(0), QString::fromLatin1(c.overlay));
  }
  ASSERT_EQ(futures("Bitget").submits.size(), 1u);
  const OrderRequest& replaced = futures("Bitget").submits.front();
  EXPECT_EQ(replaced.reduceOnly, true);
  EXPECT_EQ(extraText(replaced, "positionSide"), QStringLiteral("LONG"));
  EXPECT_EQ(extraText(replaced, "tp_trigger_price"), QStringLiteral("-"));
  EXPECT_GT(openOrderFetches("Bitget"), 0);
}

// Without Bitget's own futures adapter nothing is sent, and the edit says so.
TEST_F(OpenOrderModifyRoutesTest, BitgetsOwnTpSlChangeWithoutItsAdapterSaysSo) {
  EXPECT_FALSE(modify({order("Bitget", {{"takeProfitPrice", 120}, {"productType", "USDT-FUTURES"}}), std::nullopt, 125.0}));
  EXPECT_EQ(sentCount(), 0u);
  EXPECT_EQ(recorder.calls.mid(1),
            (QStringList{"cleared", "error",
                         "alert " + tr(QStringLiteral("modify_failed")) + ": " +
                             tr(QStringLiteral("platform_futures_adapter_unavailable"),
                                {{QStringLiteral("platform"), QStringLiteral("Bitget")}})}));
}

// After a price-only change of a conditional order the overlay goes 1200 ms
// later, unless the panel has been closed meanwhile.
TEST_F(OpenOrderModifyRoutesTest, AMovedConditionalOrdersOverlayGoesAfterAWhile) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    recorder.calls.clear();
    recorder.closed = false;
    ASSERT_TRUE(modify({order("OKX", {{"type", "STOP"}, {"isAlgo", true}, {"stopPrice", 95}}), 98.0}));
    recorder.closed = closed;
    advance(1199);
    EXPECT_FALSE(recorder.calls.contains(QStringLiteral("cleared")));
    advance(1);
    EXPECT_EQ(recorder.calls.contains(QStringLiteral("cleared")), !closed);
  }
}

// The old order is cancelled and its replacement refused: the alert says
// the order was removed and not placed again, and the lists refresh.
TEST_F(OpenOrderModifyRoutesTest, ARefusedReplacementSaysTheOrderWasRemovedAndRefreshesTheList) {
  futures("HTX").submitAnswer = OrderResult::fail(QStringLiteral("price out of band"), QStringLiteral("HTX"),
                                                  QStringLiteral("refused"));
  EXPECT_FALSE(modify({order("HTX"), 99.0}));

  EXPECT_EQ(futures("HTX").cancels.size(), 1u);
  EXPECT_EQ(futures("HTX").submits.size(), 1u) << "nothing is resent";
  EXPECT_GT(openOrderFetches("HTX"), 0);
  EXPECT_EQ(recorder.calls.mid(1),
            (QStringList{"cleared", "error",
                         "alert " + tr(QStringLiteral("modify_failed")) + ": " +
                             tr(QStringLiteral("order_cancelled_not_replaced_reason"),
                                {{QStringLiteral("reason"), QStringLiteral("price out of band")}})}));
}

// A limit order of 3 moved from the panel after 1 filled, as each
// exchange's open-order list gives it and its row reader reads it: only the
// unfilled 2 is placed again, in the row's own unit (OKX and HTX count
// contracts). Filled in full, nothing is cancelled or placed and the alert
// says why.
TEST_F(OpenOrderModifyRoutesTest, APartlyFilledOrderIsPlacedAgainForItsUnfilledRestOnEveryExchange) {
  using Reader = Value (*)(const Value& raw);
  const struct {
    const char* platform;
    Reader read;
    Value raw;  // without its filled quantity
    const char* filledKey;
    const char* contractFlag;  // nullptr: base units
  } venues[] = {
      {"Binance", [](const Value& raw) { return BinanceService::mapFuturesLimitOrder(raw); },
       Value::object({{"symbol", "BTCUSDT"}, {"orderId", 11}, {"clientOrderId", "b-11"}, {"side", "BUY"},
                   {"positionSide", "BOTH"}, {"type", "LIMIT"}, {"timeInForce", "GTC"}, {"price", "100"},
                   {"origQty", "3"}, {"status", "PARTIALLY_FILLED"}}),
       "executedQty", nullptr},
      {"OKX", [](const Value& raw) { return okx::mapFuturesOrder(raw, false, false); },
       Value::object({{"instId", "BTC-USDT-SWAP"}, {"ordId", "22"}, {"clOrdId", "o22"}, {"side", "buy"},
                   {"posSide", "net"}, {"ordType", "limit"}, {"px", "100"}, {"sz", "3"},
                   {"state", "partially_filled"}}),
       "accFillSz", "okxQuantityInContract"},
      {"ByBit", [](const Value& raw) { return bybit::mapFuturesOrder(raw, QStringLiteral("linear"), false); },
       Value::object({{"symbol", "BTCUSDT"}, {"orderId", "33"}, {"orderLinkId", "y-33"}, {"side", "Buy"},
                   {"positionIdx", 0}, {"orderType", "Limit"}, {"timeInForce", "GTC"}, {"price", "100"},
                   {"qty", "3"}, {"orderStatus", "PartiallyFilled"}}),
       "cumExecQty", nullptr},
      {"Bitget", [](const Value& raw) { return bitget::mapFuturesOrder(raw, false, QStringLiteral("USDT-FUTURES")); },
       Value::object({{"symbol", "BTCUSDT"}, {"orderId", "44"}, {"clientOid", "g-44"}, {"side", "buy"},
                   {"tradeSide", "open"}, {"posSide", "long"}, {"orderType", "limit"}, {"force", "gtc"},
                   {"price", "100"}, {"size", "3"}, {"status", "partially_filled"}}),
       "baseVolume", nullptr},
      {"HTX", [](const Value& raw) { return htx::mapFuturesOrder(raw); },
       Value::object({{"contract_code", "BTC-USDT"}, {"order_id", 55}, {"order_id_str", "55"}, {"direction", "buy"},
                   {"offset", "open"}, {"order_price_type", "limit"}, {"price", 100}, {"volume", 3},
                   {"status", 4}}),
       "trade_volume", "htxQuantityInContract"},
  };
  for (const auto& venue : venues) {
    for (const double filled : {1.0, 3.0}) {
      SCOPED_TRACE(QStringLiteral("%1 filled %2").arg(QString::fromLatin1(venue.platform)).arg(filled).toStdString());
      Value raw = venue.raw.shallowCopy();
      raw.insert(QString::fromLatin1(venue.filledKey), QString::number(filled));
      Value listed = venue.read(raw).shallowCopy();
      listed.insert(QStringLiteral("accountKey"), keyOf(QString::fromLatin1(venue.platform)));
      listed.insert(QStringLiteral("platform"), QString::fromLatin1(venue.platform));
      listed.insert(QStringLiteral("currentPrice"), 101);
      recorder.calls.clear();
      futures(venue.platform).cancels.clear();
      futures(venue.platform).submits.clear();

      const bool rest = filled < 3;
      EXPECT_EQ(modify({listed, 99.0}), rest);
      if (!rest) {
        EXPECT_EQ(sentCount(), 0u);
        EXPECT_EQ(recorder.calls, QStringList{"alert " + tr(QStringLiteral("order_filled_nothing_to_place_again"))});
        continue;
      }
      EXPECT_EQ(futures(venue.platform).cancels.size(), 1u);
      ASSERT_EQ(futures(venue.platform).submits.size(), 1u);
      const OrderRequest& sent = futures(venue.platform).submits.front();
      EXPECT_DOUBLE_EQ(sent.quantity, 2);
      EXPECT_EQ(sent.price, 99);
      for (const char* flag : {"okxQuantityInContract", "htxQuantityInContract"}) {
        const bool contracts = venue.contractFlag && QLatin1String(flag) == QLatin1String(venue.contractFlag);
        EXPECT_EQ(extraText(sent, flag), contracts ? QStringLiteral("true") : QStringLiteral("-")) << flag;
      }
    }
  }
}

// OKX amends the order's own TP/SL: only the changed leg is sent, nothing
// is cancelled, and no cue plays.
TEST_F(OpenOrderModifyRoutesTest, AnOkxTpSlChangeIsAnAmendWithoutACue) {
  auto okx = std::make_unique<OkxAmendExchange>();
  OkxAmendExchange* amends = okx.get();
  exchanges[QStringLiteral("OKX")] = std::move(okx);
  ASSERT_TRUE(modify({order("OKX", {{"algoId", "a-1"}, {"stopLossPrice", 80}}), std::nullopt, std::nullopt, 90.0}));

  EXPECT_EQ(amends->sent, QStringList{"a-1|tp=-|sl=90"});
  EXPECT_EQ(sentCount(), 0u);
  EXPECT_EQ(recorder.calls, QStringList{"overlay price=100 qty=2 tp=0 sl=90 changed=01 same=1"});
}

}  // namespace
}  // namespace kw
