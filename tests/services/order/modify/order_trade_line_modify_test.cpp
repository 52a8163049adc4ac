// Moves of an open order's limit or trigger price through the order service:
// the checks, what a move means for each exchange's rows, which road takes
// it, and cancel and resubmit with its requests, its failures and the rows
// it writes.
#include "services/order/modify/order_modify_fixture.h"
#include "services/settings/config_service.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using test::row;

// A copy of the row with the fields changed; a null value drops the field.
Value with(const Value& base, std::initializer_list<std::pair<QString, Value>> changes) {
  Value out = base.shallowCopy();
  for (const auto& [key, value] : changes) {
    if (value.isNull()) {
      out.remove(key);
    } else {
      out.insert(key, value);
    }
  }
  return out;
}

const Value kBinanceLimit = row({{"accountKey", "id:1"}, {"platform", "Binance"}, {"symbol", "BTCUSDT"},
                                 {"orderId", "11"},      {"side", "BUY"},         {"type", "LIMIT"},
                                 {"price", 100},         {"qty", 1}});
const Value kHtxFuturesAlgo = row({{"accountKey", "id:5"}, {"platform", "HTX"},   {"symbol", "BTCUSDT"},
                                   {"orderId", "h-1"},     {"side", "BUY"},       {"type", "LIMIT"},
                                   {"isAlgo", true},       {"price", 95},         {"triggerPrice", 100},
                                   {"triggerType", "GE"},  {"qty", 3}});
const Value kHtxSpotTrigger = row({{"accountKey", "id:5"},  {"platform", "HTX"},  {"symbol", "BTCUSDT"},
                                   {"orderId", "hs-1"},     {"side", "SELL"},     {"type", "sell-stop-limit"},
                                   {"price", 95},           {"triggerPrice", 100}, {"triggerType", "le"},
                                   {"qty", 0.2}});
const Value kBinanceSpotTrigger = row({{"accountKey", "id:1"},      {"platform", "Binance"}, {"symbol", "BTCUSDT"},
                                       {"orderId", "31"},           {"clientOrderId", "c-1"}, {"side", "SELL"},
                                       {"type", "STOP_LOSS_LIMIT"}, {"price", 95},           {"stopPrice", 100},
                                       {"qty", 0.5}});

class OrderTradeLineModifyTest : public test::OrderModifyFixture {
 protected:
  void clearSent() {
    for (const auto& a : adapters) {
      a->cancels.clear();
      a->submits.clear();
    }
  }
  TradeLineLimitModifyContext contextOf(const QString& key, bool futures, const Value& order, double price) {
    auto resolved = service.resolveTradeLineLimitModifyContext(key, futures, order, price);
    if (const OrderResult* refused = std::get_if<OrderResult>(&resolved)) {
      ADD_FAILURE() << "refused: " << refused->requestId.toStdString();
      return {};
    }
    return std::get<TradeLineLimitModifyContext>(resolved);
  }
  static QStringList idsOf(const ObservableList<Value>& list, const QString& accountKey) {
    return column(list, QStringLiteral("orderId"), accountKey);
  }
};

TEST_F(OrderTradeLineModifyTest, RefusalsComeBeforeAnythingIsSent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    const char* key;
    bool futures;
    Value order;
    double price;
    const char* code;
    const char* message;
    const char* platform;
  } cases[] = {
      {"no such account", "id:9", false, kBinanceLimit, 101, "account-not-found", "Account not found", "Binance"},
      {"no such account, a row without platform", "id:9", false, with(kBinanceLimit, {{"platform", nullptr}}), 101,
       "account-not-found", "Account not found", ""},
      {"an empty account key", "", false, kBinanceLimit, 101, "account-not-found", "Account not found", "Binance"},
      {"price 0 before the missing symbol", "id:1", false, with(kBinanceLimit, {{"symbol", ""}}), 0, "price-invalid",
       "The new order price is invalid", "Binance"},
      {"a negative price", "id:1", false, kBinanceLimit, -3, "price-invalid", "The new order price is invalid", "Binance"},
      {"NaN", "id:1", false, kBinanceLimit, nan, "price-invalid", "The new order price is invalid", "Binance"},
      {"infinity", "id:1", false, kBinanceLimit, inf, "price-invalid", "The new order price is invalid", "Binance"},
      {"a blank symbol", "id:1", false, with(kBinanceLimit, {{"symbol", "  "}}), 101, "symbol-empty",
       "Missing symbol, unable to modify the order", "Binance"},
      {"a market order", "id:1", false, with(kBinanceLimit, {{"type", "MARKET"}}), 101, "type-not-supported",
       "The chart trade line currently only supports modifying limit orders", "Binance"},
      {"a quantity that reads as no number", "id:1", false, with(kBinanceLimit, {{"qty", "abc"}, {"baseQty", "0"}}), 101,
       "qty-invalid", "The order quantity is invalid and cannot be modified", "Binance"},
      {"no quantity at all", "id:1", false, with(kBinanceLimit, {{"qty", nullptr}}), 101, "qty-invalid",
       "The order quantity is invalid and cannot be modified", "Binance"},
      {"an HTX algo order without its trigger", "id:5", true, with(kHtxFuturesAlgo, {{"triggerPrice", nullptr}}), 96,
       "trigger-price-missing",
       "The conditional order is missing its original trigger price and the price line cannot be modified by dragging",
       "HTX"},
      {"a trigger held as text that is no number", "id:5", true, with(kHtxFuturesAlgo, {{"triggerPrice", "n/a"}}), 96,
       "trigger-price-missing",
       "The conditional order is missing its original trigger price and the price line cannot be modified by dragging",
       "HTX"},
      {"a quantity that is NaN", "id:1", false, with(kBinanceLimit, {{"qty", nan}}), 101, "qty-invalid",
       "The order quantity is invalid and cannot be modified", "Binance"},
      {"a trigger that is NaN", "id:5", true, with(kHtxFuturesAlgo, {{"triggerPrice", nan}}), 96,
       "trigger-price-missing",
       "The conditional order is missing its original trigger price and the price line cannot be modified by dragging",
       "HTX"},
      {"a row that names no order", "id:1", false, with(kBinanceLimit, {{"orderId", nullptr}}), 101, "order-id-missing",
       "Missing order identifier", "Binance"},
      {"an order filled in full", "id:1", false, with(kBinanceLimit, {{"executedQty", 1}}), 101,
       "trade-line-order-filled",
       "The order has been filled in full; nothing is left to place again, so nothing was changed", "Binance"},
      {"an HTX order filled in full counts contracts", "id:5", true, with(kHtxFuturesAlgo, {{"filledQty", 3}}), 96,
       "trade-line-order-filled",
       "The order has been filled in full; nothing is left to place again, so nothing was changed", "HTX"},
  };
  for (const auto& c : cases) {
    service.spotOpenOrders.assign({kBinanceLimit});
    const OrderResult result = move(QString::fromLatin1(c.key), c.futures, c.order, c.price);
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    EXPECT_EQ(messageOf(result), QString::fromLatin1(c.message)) << c.name;
    EXPECT_EQ(result.platform, QString::fromLatin1(c.platform)) << c.name;
    EXPECT_EQ(sentCount(), 0U) << c.name;
    EXPECT_EQ(service.spotOpenOrders.items(), std::vector<Value>{kBinanceLimit}) << c.name;
  }

  // An exchange no adapter serves: refused before any cancel.
  ValueList accounts(AppConstants::apiAccount().items().begin(), AppConstants::apiAccount().items().end());
  accounts.push_back(row({{"id", 6}, {"platform", "Kraken"}, {"name", "Kraken"}}));
  AppConstants::apiAccount().assign(accounts);
  const OrderResult unknown = move(QStringLiteral("id:6"), false, with(kBinanceLimit, {{"platform", "Kraken"}}), 101);
  EXPECT_FALSE(unknown.success);
  EXPECT_EQ(unknown.requestId, QStringLiteral("adapter-missing"));
  EXPECT_EQ(unknown.platform, QStringLiteral("Kraken"));
  EXPECT_EQ(sentCount(), 0U);
}

TEST_F(OrderTradeLineModifyTest, WhatAMoveMeansForEachKindOfRow) {
  enum Drags { none, binance, bitget, htx, okx };
  const struct {
    const char* name;
    const char* key;
    bool futures;
    Value order;
    double price;
    OrderTypeKind kind;
    double trigger;
    double newTrigger;
    double reference;
    bool isLimit;
    Drags drags;
  } cases[] = {
      {"an HTX futures algo limit stop moves its limit, keeps its trigger", "id:5", true, kHtxFuturesAlgo, 96,
       OrderTypeKind::limitStopLoss, 100, 100, 95, true, none},
      {"a Binance spot stop-limit moves its trigger", "id:1", false, with(kBinanceSpotTrigger, {{"currentPrice", 101}}), 102,
       OrderTypeKind::limitStopLoss, 100, 102, 101, false, binance},
      {"a market stop moves its trigger; the drag is the reference without another", "id:5", true,
       with(kHtxFuturesAlgo, {{"type", "STOP_MARKET"}, {"price", nullptr}}), 102, OrderTypeKind::marketStopLoss, 100,
       102, 102, false, none},
      {"a plain limit order", "id:1", true, kBinanceLimit, 101, OrderTypeKind::limit, 0, 0, 0, true, none},
      {"a limit order known by its label", "id:1", true, with(kBinanceLimit, {{"type", "GTX"}, {"typeLabel", "Post-only Limit"}}),
       101, OrderTypeKind::limit, 0, 0, 0, true, none},
      {"a Bybit spot trigger moves its written trigger", "id:4", false,
       row({{"platform", "ByBit"}, {"symbol", "BTCUSDT"}, {"orderLinkId", "b-1"}, {"type", "LIMIT"},
            {"price", 95}, {"triggerPrice", 100}, {"qty", 1}}),
       102, OrderTypeKind::limitStopLoss, 100, 102, 95, true, none},
      {"an OKX spot trigger with an order price", "id:2", false,
       row({{"platform", "OKX"}, {"symbol", "BTC-USDT"}, {"ordId", "o-1"}, {"type", "trigger"},
            {"planType", "trigger"}, {"ordPx", 95}, {"triggerPrice", 100}, {"qty", 1}}),
       102, OrderTypeKind::limitStopLoss, 100, 102, 95, false, okx},
      {"a Bitget spot plan order at market", "id:3", false,
       row({{"platform", "Bitget"}, {"symbol", "BTCUSDT"}, {"orderId", "g-1"}, {"isPlan", true},
            {"price", 0}, {"triggerPrice", 100}, {"qty", 1}}),
       103, OrderTypeKind::marketStopLoss, 100, 103, 103, false, bitget},
      {"an HTX spot trigger", "id:5", false, kHtxSpotTrigger, 102, OrderTypeKind::limitStopLoss, 100, 102, 95, false,
       htx},
      // An attached leg alone does not make a Bitget order a trigger order.
      {"a Bitget limit with one attached leg", "id:3", true,
       row({{"platform", "Bitget"}, {"symbol", "BTCUSDT"}, {"orderId", "g-2"}, {"type", "limit"},
            {"price", 95}, {"takeProfitPrice", 120}, {"qty", 1}}),
       96, OrderTypeKind::limit, 0, 0, 0, true, none},
  };
  for (const auto& c : cases) {
    const TradeLineLimitModifyContext context = contextOf(QString::fromLatin1(c.key), c.futures, c.order, c.price);
    EXPECT_EQ(context.typeKind, c.kind) << c.name;
    EXPECT_DOUBLE_EQ(context.triggerPrice, c.trigger) << c.name;
    EXPECT_DOUBLE_EQ(context.newTriggerPrice, c.newTrigger) << c.name;
    EXPECT_DOUBLE_EQ(context.referencePrice, c.reference) << c.name;
    EXPECT_EQ(context.isLimitOrder, c.isLimit) << c.name;
    EXPECT_EQ(context.dragsBinanceSpotTrigger, c.drags == binance) << c.name;
    EXPECT_EQ(context.dragsBitgetSpotTrigger, c.drags == bitget) << c.name;
    EXPECT_EQ(context.dragsHtxSpotTrigger, c.drags == htx) << c.name;
    EXPECT_EQ(context.dragsOkxSpotTrigger, c.drags == okx) << c.name;
    EXPECT_EQ(context.isBinanceSpotTriggerMain, c.drags == binance) << c.name;
    EXPECT_EQ(context.isHtxSpotTriggerMain, c.drags == htx) << c.name;
    EXPECT_EQ(context.isOkxSpotTriggerMain, c.drags == okx) << c.name;
  }
}

TEST_F(OrderTradeLineModifyTest, TheRowsPlainFieldsAsTheMoveCarriesThem) {
  const TradeLineLimitModifyContext plain = contextOf(
      QStringLiteral("id:1"), true,
      with(kBinanceLimit, {{"side", " sell "}, {"baseQty", 0}, {"qty", "0.5"}, {"timeInForce", " ioc "},
                           {"mode", " USDT "}, {"positionSide", " SHORT "}, {"symbol", nullptr},
                           {"rawSymbol", " ETHUSDT "}}),
      101);
  EXPECT_EQ(plain.symbol, QStringLiteral("ETHUSDT"));
  EXPECT_EQ(plain.platform, QStringLiteral("Binance"));
  EXPECT_EQ(plain.platformUpper, QStringLiteral("BINANCE"));
  EXPECT_EQ(plain.side, OrderSide::sell);
  EXPECT_DOUBLE_EQ(plain.quantity, 0.5);
  EXPECT_EQ(plain.timeInForce, QStringLiteral("IOC"));
  EXPECT_EQ(plain.productType, QStringLiteral("USDT"));
  EXPECT_EQ(plain.positionSide, QStringLiteral("SHORT"));
  EXPECT_DOUBLE_EQ(plain.newPrice, 101);

  const TradeLineLimitModifyContext bare = contextOf(QStringLiteral("id:1"), false, with(kBinanceLimit, {{"baseQty", 2}}), 99);
  EXPECT_EQ(bare.timeInForce, QStringLiteral("GTC"));
  EXPECT_EQ(bare.side, OrderSide::buy);
  EXPECT_DOUBLE_EQ(bare.quantity, 2);
  EXPECT_TRUE(bare.productType.isEmpty());
}

TEST(OrderTradeLineResubmitReaders, TheHtxSpotTriggerDirectionAndTheBinanceTriggerGroup) {
  const struct {
    const char* name;
    Value row;
    const char* op;
  } operators[] = {
      {"the row's own operator", row({{"operator", " GTE "}, {"triggerType", "le"}}), "gte"},
      {"the HTX spelling", row({{"htxOperator", "lte"}}), "lte"},
      {"an empty operator hides the later spellings", row({{"operator", ""}, {"htxOperator", "gte"}}), ""},
      {"from the trigger type", row({{"operator", "x"}, {"triggerType", " LE "}}), "lte"},
      {"from the other trigger type spelling", row({{"trigger_type", "ge"}}), "gte"},
      {"nothing to go by", row({{"triggerType", "gt"}}), ""},
  };
  for (const auto& c : operators) {
    EXPECT_EQ(OrderService::resolveHtxSpotTriggerOperatorForModify(c.row), QString::fromLatin1(c.op)) << c.name;
  }
  const struct {
    const char* name;
    Value row;
    const char* group;
  } groups[] = {
      {"its group key", row({{"groupKey", " g-1 "}, {"clientOrderId", "c-1"}}), "g-1"},
      {"a blank group key gives way to the ids", row({{"groupKey", " "}, {"clientAlgoId", ""}, {"algoClOrdId", "a-1"},
                                                     {"clientOrderId", "c-1"}}),
       "a-1"},
      {"the order id last, as text", row({{"orderId", 42}}), "42"},
      {"none", row({{"symbol", "BTCUSDT"}}), ""},
  };
  for (const auto& c : groups) {
    EXPECT_EQ(OrderService::resolveBinanceSpotTriggerMainTradeLineGroupKey(c.row), QString::fromLatin1(c.group)) << c.name;
  }
}

TEST_F(OrderTradeLineModifyTest, WhichRoadTakesTheMove) {
  const auto order = [](const char* platform, std::initializer_list<std::pair<QString, Value>> extra = {}) {
    Value r = row({{"platform", platform}, {"symbol", "BTCUSDT"}, {"orderId", "r-1"}, {"side", "BUY"},
                   {"type", "LIMIT"}, {"price", 100}, {"qty", 1}});
    for (const auto& [key, value] : extra) r.insert(key, value);
    return r;
  };
  const struct {
    const char* name;
    const char* platform;
    bool futures;
    Value row;
    bool resubmitted;  // else refused with `code` without anything sent
    // Bitget's own modifies need Bitget's adapters, which the recording
    // ones are not.
    const char* code = "trade-line-modify-unavailable";
    const char* messageKey = "trade_line_modify_unavailable";
  } cases[] = {
      // An adapter without OKX's amend sends nothing: cancelled and placed again.
      {"OKX futures", "OKX", true, order("OKX"), true},
      {"OKX spot limit", "OKX", false, order("OKX"), true},
      // Rebuilt: the order cancelled, its equivalent placed.
      {"OKX spot trigger", "OKX", false, order("OKX", {{"planType", "conditional"}, {"triggerPrice", 90}}), true},
      {"Bitget futures", "Bitget", true, order("Bitget"), false, "bitget-futures-adapter-missing",
       "platform_futures_adapter_unavailable"},
      {"Bitget spot limit", "Bitget", false, order("Bitget"), false, "bitget-spot-adapter-missing",
       "platform_spot_adapter_unavailable"},
      {"Bitget spot plan order", "Bitget", false, order("Bitget", {{"isPlan", true}, {"triggerPrice", 90}}), true},
      {"Bybit futures", "ByBit", true, order("ByBit"), true},
      {"HTX futures", "HTX", true, order("HTX"), true},
      {"HTX spot", "HTX", false, order("HTX"), true},
      {"Binance spot trigger", "Binance", false, kBinanceSpotTrigger, true},
  };
  for (const auto& c : cases) {
    clearSent();
    const QString key = keyOf(QString::fromLatin1(c.platform));
    const OrderResult result = move(key, c.futures, with(c.row, {{"accountKey", key}}), 101);
    test::ModifyRecordingAdapter& adapter = this->adapter(QString::fromLatin1(c.platform), c.futures);
    if (c.resubmitted) {
      EXPECT_TRUE(result.success) << c.name << ": " << messageOf(result).toStdString();
      EXPECT_EQ(adapter.cancels.size(), 1U) << c.name;
      EXPECT_EQ(adapter.submits.size(), 1U) << c.name;
      EXPECT_EQ(sentCount(), 2U) << c.name;
    } else {
      EXPECT_FALSE(result.success) << c.name;
      EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
      EXPECT_EQ(messageOf(result), tr(QString::fromLatin1(c.messageKey), {{QStringLiteral("platform"), QStringLiteral("Bitget")}}))
          << c.name;
      EXPECT_EQ(result.platform, QString::fromLatin1(c.platform)) << c.name;
      EXPECT_EQ(sentCount(), 0U) << c.name;
    }
  }
  // A Bybit spot move is Bybit's own amend, never a resubmit: here without
  // the Bybit service the amend cannot be sent, and nothing else is.
  clearSent();
  const QString bybitKey = keyOf(QStringLiteral("ByBit"));
  const OrderResult bybit = move(bybitKey, false, with(order("ByBit"), {{"accountKey", bybitKey}}), 101);
  EXPECT_FALSE(bybit.success);
  EXPECT_EQ(bybit.requestId, QStringLiteral("bybit-spot-open-order-amend-failed"));
  EXPECT_EQ(bybit.platform, QStringLiteral("Bybit"));
  EXPECT_EQ(sentCount(), 0U);
}

TEST_F(OrderTradeLineModifyTest, TheCancelAndTheNewOrderOfEachExchange) {
  const Value none;
  const struct {
    const char* name;
    const char* platform;
    bool futures;
    Value order;
    double price;
    QStringList cancelMarks;
    OrderTypeKind type;
    std::optional<double> limit;
    std::optional<double> trigger;
    double quantity;
    std::optional<QString> timeInForce;
    std::optional<bool> reduceOnly;
    std::optional<QString> mode;
    bool htxClientId;
    std::vector<std::pair<QString, Value>> extra;
  } cases[] = {
      {"HTX futures algo limit stop", "HTX", true, with(kHtxFuturesAlgo, {{"takeProfitPrice", 120}}), 96,
       {"disableGroupedCancel", "suppressTradeLineCancelOverride", "strictCancelVerify"}, OrderTypeKind::limitStopLoss, 96, 100, 3,
       QStringLiteral("GTC"), false, std::nullopt, false,
       {{"tp_trigger_price", 120.0}, {"htxQuantityInContract", true}, {"htxOrderKind", "TRIGGER"}, {"trigger_type", "ge"}}},
      {"HTX futures algo market stop", "HTX", true,
       with(kHtxFuturesAlgo, {{"type", "STOP_MARKET"}, {"price", nullptr}, {"triggerType", nullptr},
                              {"algoOrderType", " market "}}),
       101, {"disableGroupedCancel", "suppressTradeLineCancelOverride", "strictCancelVerify"}, OrderTypeKind::marketStopLoss, std::nullopt,
       101, 3, QStringLiteral("GTC"), false, std::nullopt, false,
       {{"htxQuantityInContract", true}, {"htxOrderKind", "TRIGGER"}, {"algoOrderType", "market"}}},
      // Contracts for every kind, and only the unfilled rest.
      {"HTX futures limit, partly filled", "HTX", true,
       row({{"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"orderId", "h-2"}, {"side", "SELL"}, {"type", "LIMIT"},
            {"price", 100}, {"qty", 4}, {"filledQty", 1}, {"positionSide", "short"}, {"productType", "swap"}}),
       99, {"disableGroupedCancel", "suppressTradeLineCancelOverride", "strictCancelVerify"}, OrderTypeKind::limit, 99, std::nullopt, 3,
       QStringLiteral("GTC"), false, QStringLiteral("swap"), false,
       {{"positionSide", "short"}, {"htxQuantityInContract", true}}},
      {"HTX spot trigger keeps its limit", "HTX", false, kHtxSpotTrigger, 102, {"suppressTradeLineCancelOverride"},
       OrderTypeKind::limitStopLoss, 95, 102, 0.2, QStringLiteral("GTC"), std::nullopt, std::nullopt, true,
       {{"htxOperator", "lte"}}},
      {"Binance spot trigger keeps its limit", "Binance", false, kBinanceSpotTrigger, 102,
       {"preserveOpenOrderDuringTradeLineResubmit", "suppressSpotSnapshotRefresh", "suppressTradeLineCancelOverride"},
       OrderTypeKind::limitStopLoss, 95, 102, 0.5, QStringLiteral("GTC"), std::nullopt, std::nullopt, false,
       {{"algoOrderType", "STOP_LOSS_LIMIT"}, {"preserveTradeLineGroupKey", "c-1"}, {"skipOptimisticOpenOrderSubmit", true}}},
      {"Binance futures limit alone out of its group", "Binance", true,
       with(kBinanceLimit, {{"groupKey", "g-1"}, {"positionSide", "LONG"}, {"mode", "USDT"}, {"reduceOnly", true},
                            {"timeInForce", " "}}),
       99, {"disableGroupedCancel", "suppressTradeLineCancelOverride"}, OrderTypeKind::limit, 99, std::nullopt, 1,
       std::nullopt, true, QStringLiteral("USDT"), false, {{"positionSide", "LONG"}}},
      {"Bitget spot plan order with its stop loss", "Bitget", false,
       row({{"platform", "Bitget"}, {"symbol", "BTCUSDT"}, {"orderId", "g-1"}, {"side", "BUY"}, {"isPlan", true},
            {"triggerPrice", 100}, {"stopLossPrice", 80}, {"qty", 2}, {"executedQty", 0.5}}),
       103, {"suppressTradeLineCancelOverride"}, OrderTypeKind::marketStopLoss, std::nullopt, 103, 1.5,
       QStringLiteral("GTC"), std::nullopt, std::nullopt, false, {{"sl_trigger_price", 80.0}}},
      {"Bybit futures limit", "ByBit", true,
       row({{"platform", "ByBit"}, {"symbol", "BTCUSDT"}, {"orderId", "b-1"}, {"side", "BUY"}, {"type", "Limit"},
            {"price", 100}, {"qty", 2}, {"executedQty", 0.5}, {"takeProfitPrice", 130}}),
       98, {"disableGroupedCancel", "suppressTradeLineCancelOverride"}, OrderTypeKind::limit, 98, std::nullopt, 1.5,
       QStringLiteral("GTC"), false, std::nullopt, false, {{"tp_trigger_price", 130.0}}},
      // An OKX swap row without a base quantity counts contracts: placed
      // again as contracts, never as base units.
      {"OKX swap limit in contracts, partly filled", "OKX", true,
       row({{"platform", "OKX"}, {"symbol", "BTC-USDT-SWAP"}, {"orderId", "o-1"}, {"side", "BUY"}, {"type", "limit"},
            {"price", 100}, {"qty", 5}, {"filledQty", 2}}),
       97, {"disableGroupedCancel", "suppressTradeLineCancelOverride"}, OrderTypeKind::limit, 97, std::nullopt, 3,
       QStringLiteral("GTC"), false, std::nullopt, false, {{"okxQuantityInContract", true}}},
  };
  const QStringList allMarks{"disableGroupedCancel", "preserveOpenOrderDuringTradeLineResubmit",
                             "suppressSpotSnapshotRefresh", "suppressTradeLineCancelOverride", "strictCancelVerify"};
  for (const auto& c : cases) {
    clearSent();
    const QString platform = QString::fromLatin1(c.platform);
    const QString key = keyOf(platform);
    const Value order = with(c.order, {{"accountKey", key}});
    // A leg of the same group stays when the futures order is cancelled alone.
    const Value leg = with(order, {{"orderId", "leg-1"}, {"type", "TAKE_PROFIT_MARKET"}});
    (c.futures ? service.futuresOpenOrders : service.spotOpenOrders).assign({order, leg});
    const OrderResult result = move(key, c.futures, order, c.price);
    ASSERT_TRUE(result.success) << c.name << ": " << messageOf(result).toStdString();
    test::ModifyRecordingAdapter& adapter = this->adapter(platform, c.futures);
    ASSERT_EQ(adapter.cancels.size(), 1U) << c.name;
    ASSERT_EQ(adapter.submits.size(), 1U) << c.name;
    EXPECT_EQ(sentCount(), 2U) << c.name;
    const Value& cancelled = adapter.cancels.front();
    EXPECT_EQ(OrderRows::text(cancelled.value(QStringLiteral("orderId"))), OrderRows::text(order.value(QStringLiteral("orderId"))))
        << c.name;
    for (const QString& mark : allMarks) {
      EXPECT_EQ(cancelled.value(mark) == Value(true), c.cancelMarks.contains(mark)) << c.name << " " << mark.toStdString();
    }
    const OrderRequest& sent = adapter.submits.front();
    EXPECT_EQ(sent.symbol, OrderRows::text(order.value(QStringLiteral("symbol")))) << c.name;
    EXPECT_EQ(sent.marketType, c.futures ? OrderMarketType::futures : OrderMarketType::spot) << c.name;
    EXPECT_EQ(sent.type, c.type) << c.name;
    EXPECT_EQ(sent.price, c.limit) << c.name;
    EXPECT_EQ(sent.triggerPrice, c.trigger) << c.name;
    EXPECT_DOUBLE_EQ(sent.quantity, c.quantity) << c.name;
    EXPECT_EQ(sent.quantityUnit, OrderQuantityUnit::base) << c.name;
    EXPECT_EQ(sent.timeInForce, c.timeInForce) << c.name;
    EXPECT_EQ(sent.reduceOnly, c.reduceOnly) << c.name;
    EXPECT_EQ(sent.mode, c.mode) << c.name;
    if (c.htxClientId) {
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{18}$")).match(sent.clientOrderId.value_or(QString())).hasMatch())
          << c.name << ": " << sent.clientOrderId.value_or(QString()).toStdString();
    } else {
      EXPECT_FALSE(sent.clientOrderId) << c.name;
    }
    EXPECT_EQ(sent.extra.size(), static_cast<qsizetype>(c.extra.size())) << c.name << ": " << sent.extra.debugString().toStdString();
    for (const auto& [extraKey, value] : c.extra) {
      EXPECT_EQ(sent.extra.value(extraKey), value) << c.name << " " << extraKey.toStdString();
    }
  }
}

TEST_F(OrderTradeLineModifyTest, AFailedCancelPlacesNothing) {
  const struct {
    const char* name;
    const char* platform;
    bool futures;
    Value order;
    Value answer;
    const char* code;
    const char* message;
  } cases[] = {
      {"an HTX order filled meanwhile", "HTX", true, kHtxFuturesAlgo,
       row({{"success", false}, {"message", "Order already filled"}}), "cancel-failed", "Order already filled"},
      {"an empty answer", "ByBit", true,
       row({{"platform", "ByBit"}, {"symbol", "BTCUSDT"}, {"orderId", "b-2"}, {"type", "LIMIT"}, {"price", 100},
            {"qty", 1}}),
       Value::map(), "cancel-failed", "Please try again later"},
      {"a Binance spot trigger the exchange still holds", "Binance", false, kBinanceSpotTrigger,
       row({{"success", false}, {"message", "Order is still open"}}), "cancel-spot-failed", "Order is still open"},
  };
  for (const auto& c : cases) {
    clearSent();
    const QString platform = QString::fromLatin1(c.platform);
    const QString key = keyOf(platform);
    const Value order = with(c.order, {{"accountKey", key}});
    ObservableList<Value>& list = c.futures ? service.futuresOpenOrders : service.spotOpenOrders;
    list.assign({order});
    test::ModifyRecordingAdapter& adapter = this->adapter(platform, c.futures);
    adapter.cancelAnswer = c.answer;
    const OrderResult result = move(key, c.futures, order, 102);
    adapter.cancelAnswer.reset();
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    EXPECT_EQ(messageOf(result), QString::fromLatin1(c.message)) << c.name;
    EXPECT_EQ(adapter.cancels.size(), 1U) << c.name;
    EXPECT_EQ(sentCount(), 1U) << c.name;
    EXPECT_EQ(idsOf(list, key), QStringList{OrderRows::text(order.value(QStringLiteral("orderId")))}) << c.name;
    EXPECT_TRUE(diagnostics.joined().contains(QStringLiteral("[TradeLine][modify][cancel-failed] platform=") + platform))
        << c.name;
  }
}

// The order road's own checks of the new order run before the cancel.
TEST_F(OrderTradeLineModifyTest, ANewOrderTheRoadWouldRefuseKeepsTheOldOne) {
  ConfigService& config = ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  config.futuresSymbolCatalog().assign(
      {row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"mode", "USDT"}, {"prefix", "BTC"},
            {"extra", R"({"LOT_SIZE":{"stepSize":"0.001","minQty":"0.002"}})"}})});
  // What is left of the partly filled order is below the symbol's minimum.
  const Value order = with(kBinanceLimit, {{"mode", "USDT"}, {"qty", 0.005}, {"executedQty", 0.004}});
  service.futuresOpenOrders.assign({order});
  const OrderResult result = move(QStringLiteral("id:1"), true, order, 99);
  ServiceRegistry::instance().remove<ConfigService>(QString(), true);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.requestId, QStringLiteral("futures-quantity-validation"));
  EXPECT_EQ(messageOf(result), QStringLiteral("Quantity is less than the minimum order amount 0.002 BTC"));
  EXPECT_EQ(sentCount(), 0U);
  EXPECT_EQ(service.futuresOpenOrders.items(), std::vector<Value>{order});
}

TEST_F(OrderTradeLineModifyTest, APlacementRefusedAfterTheCancelSaysSoAndRefreshes) {
  // HTX futures: the old order is gone, the new one refused.
  const Value htx = with(kHtxFuturesAlgo, {{"accountKey", "id:5"}});
  service.futuresOpenOrders.assign({htx});
  test::ModifyRecordingAdapter& htxAdapter = adapter(QStringLiteral("HTX"), true);
  htxAdapter.submitAnswer = OrderResult::fail(QStringLiteral("Insufficient margin"), QStringLiteral("HTX"),
                                              QStringLiteral("order-rejected"));
  const int fetchesBefore = exchange(QStringLiteral("HTX")).calls[QStringLiteral("openOrders")];
  const OrderResult refused = move(QStringLiteral("id:5"), true, htx, 96);
  settle();
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.requestId, QStringLiteral("order-rejected"));
  EXPECT_EQ(messageOf(refused), QStringLiteral("The order was cancelled but could not be placed again: Insufficient margin"));
  EXPECT_EQ(htxAdapter.cancels.size(), 1U);
  EXPECT_EQ(htxAdapter.submits.size(), 1U);  // nothing resent
  EXPECT_GT(exchange(QStringLiteral("HTX")).calls[QStringLiteral("openOrders")], fetchesBefore);
  EXPECT_TRUE(idsOf(service.futuresOpenOrders, QStringLiteral("id:5")).isEmpty());

  // A Binance spot trigger kept on show while it was replaced goes for good.
  const Value preserved = with(kBinanceSpotTrigger, {{"__preserveDuringTradeLineResubmit", true}, {"time", now()}});
  const Value other = with(kBinanceLimit, {{"orderId", "77"}});
  service.spotOpenOrders.assign({preserved, other});
  test::ModifyRecordingAdapter& spot = adapter(QStringLiteral("Binance"), false);
  spot.submitAnswer = OrderResult::fail(QString(), QStringLiteral("Binance"), QStringLiteral("order-failed"));
  const OrderResult gone = move(QStringLiteral("id:1"), false, preserved, 102);
  EXPECT_EQ(gone.requestId, QStringLiteral("order-failed"));
  EXPECT_EQ(messageOf(gone), QStringLiteral("The order was cancelled but could not be placed again; check your open orders"));
  EXPECT_EQ(spot.submits.size(), 1U);
  EXPECT_EQ(idsOf(service.spotOpenOrders, QStringLiteral("id:1")), QStringList{QStringLiteral("77")});
  EXPECT_EQ(spotRefreshes, QStringList{QStringLiteral("id:1")});
}

TEST_F(OrderTradeLineModifyTest, TheRowsWrittenAtOnceAfterAResubmit) {
  // HTX futures: ids from the answer's data, the moved limit, the kept trigger.
  adapter(QStringLiteral("HTX"), true).placedRaw =
      row({{"data", row({{"order_id", 555}, {"client_order_id", "h-9"}})}});
  const Value htx = with(kHtxFuturesAlgo, {{"stopLossPrice", 80}});
  service.futuresOpenOrders.assign({htx});
  ASSERT_TRUE(move(QStringLiteral("id:5"), true, htx, 96).success);
  ASSERT_EQ(service.futuresOpenOrders.items().size(), 1U);
  const Value futuresRow = service.futuresOpenOrders.items().front();
  EXPECT_EQ(futuresRow.value(QStringLiteral("orderId")), Value("555"));
  EXPECT_EQ(futuresRow.value(QStringLiteral("clientOrderId")), Value("h-9"));
  EXPECT_EQ(futuresRow.value(QStringLiteral("status")), Value("SUBMITTED"));
  EXPECT_EQ(futuresRow.value(QStringLiteral("statusLabel")), Value("Waiting to execute"));
  EXPECT_EQ(futuresRow.value(QStringLiteral("price")).toDouble(), 96);
  EXPECT_EQ(futuresRow.value(QStringLiteral("triggerPrice")).toDouble(), 100);
  EXPECT_EQ(futuresRow.value(QStringLiteral("htxHasTpSl")), Value(true));
  EXPECT_EQ(futuresRow.value(QStringLiteral("is_tpsl")), Value(1));
  EXPECT_FALSE(futuresRow.contains(QStringLiteral("__localOptimisticAmend")));
  EXPECT_EQ(service.latestWsOpenOrderUpdateAt(QStringLiteral("id:5")), now());

  // HTX spot trigger: the order id as the answer's data text, the made client id.
  adapter(QStringLiteral("HTX"), false).placedRaw = row({{"data", " 778 "}});
  service.spotOpenOrders.assign({kHtxSpotTrigger});
  ASSERT_TRUE(move(QStringLiteral("id:5"), false, kHtxSpotTrigger, 102).success);
  const QString htxClientId = *adapter(QStringLiteral("HTX"), false).submits.back().clientOrderId;
  ASSERT_EQ(idsOf(service.spotOpenOrders, QStringLiteral("id:5")), QStringList{QStringLiteral("778")});
  const Value htxSpot = service.spotOpenOrders.items().front();
  EXPECT_EQ(htxSpot.value(QStringLiteral("clientOrderId")), Value(htxClientId));
  EXPECT_EQ(htxSpot.value(QStringLiteral("status")), Value("UNTRIGGERED"));
  EXPECT_EQ(htxSpot.value(QStringLiteral("statusLabel")), Value("Waiting trigger"));
  EXPECT_EQ(htxSpot.value(QStringLiteral("operator")), Value("lte"));
  EXPECT_EQ(htxSpot.value(QStringLiteral("planType")), Value("TRIGGER"));
  EXPECT_EQ(htxSpot.value(QStringLiteral("price")).toDouble(), 95);
  EXPECT_EQ(htxSpot.value(QStringLiteral("triggerPrice")).toDouble(), 102);
  EXPECT_EQ(htxSpot.value(QStringLiteral("__localOptimisticAmend")), Value(true));
  const auto htxCue = service.recentAmendedOpenOrderPrice(OrderRows::openOrderKey(QStringLiteral("id:5"), kHtxSpotTrigger));
  ASSERT_TRUE(htxCue);
  EXPECT_EQ(htxCue->price, 102);

  // Binance spot trigger: the preserved old row gives way to the new one.
  adapter(QStringLiteral("Binance"), false).placedRaw =
      row({{"result", row({{"orderId", 901}, {"clientOrderId", "n-1"}})}});
  const Value other = with(kBinanceLimit, {{"orderId", "77"}, {"time", now() - 5000}});
  service.spotOpenOrders.assign({with(kBinanceSpotTrigger, {{"time", now() - 1000}}), other});
  ASSERT_TRUE(move(QStringLiteral("id:1"), false, kBinanceSpotTrigger, 102).success);
  QStringList ids = idsOf(service.spotOpenOrders, QStringLiteral("id:1"));
  ids.sort();
  EXPECT_EQ(ids, (QStringList{QStringLiteral("77"), QStringLiteral("901")}));
  for (const Value& listed : service.spotOpenOrders.items()) {
    if (listed.value(QStringLiteral("orderId")) != Value("901")) continue;
    EXPECT_EQ(listed.value(QStringLiteral("clientOrderId")), Value("n-1"));
    EXPECT_EQ(listed.value(QStringLiteral("status")), Value("NEW"));
    EXPECT_EQ(listed.value(QStringLiteral("price")).toDouble(), 95);
    for (const char* key : {"stopPrice", "triggerPrice", "explicitTriggerPrice"}) {
      EXPECT_EQ(listed.value(QString::fromLatin1(key)).toDouble(), 102) << key;
    }
    EXPECT_EQ(listed.value(QStringLiteral("groupKey")), Value("c-1"));
    EXPECT_EQ(listed.value(QStringLiteral("__preserveDuringTradeLineResubmit")), Value(false));
  }

  // Other resubmits leave the rows to the exchange's pushes.
  const Value bybit = row({{"accountKey", "id:4"}, {"platform", "ByBit"}, {"symbol", "BTCUSDT"}, {"orderId", "b-3"},
                           {"type", "LIMIT"}, {"price", 100}, {"qty", 1}});
  service.futuresOpenOrders.assign({bybit});
  ASSERT_TRUE(move(QStringLiteral("id:4"), true, bybit, 99).success);
  EXPECT_TRUE(idsOf(service.futuresOpenOrders, QStringLiteral("id:4")).isEmpty());
}

TEST_F(OrderTradeLineModifyTest, TheCollapseLeavesOneRowOfTheSlot) {
  const Value slot = with(kBinanceSpotTrigger, {{"time", now()}});
  const Value optimistic = with(slot, {{"orderId", "901"}, {"clientOrderId", "n-1"}, {"__localOptimisticAmend", true},
                                       {"stopPrice", 102}});
  const Value preserve = with(slot, {{"__preserveDuringTradeLineResubmit", true}});
  const Value pushed = with(slot, {{"orderId", "902"}, {"clientOrderId", "x-2"}, {"stopPrice", 102}});
  const Value unrelated = with(kBinanceLimit, {{"orderId", "77"}, {"time", now()}});
  const Value otherAccount = with(slot, {{"accountKey", "id:2"}});
  service.spotOpenOrders.assign({preserve, pushed, optimistic, unrelated, otherAccount});

  service.collapseBinanceSpotTriggerOpenOrdersByTradeLineSlot(QStringLiteral("id:1"), optimistic, kBinanceSpotTrigger,
                                                              QStringLiteral("c-1"));
  QStringList ids = idsOf(service.spotOpenOrders, QStringLiteral("id:1"));
  ids.sort();
  EXPECT_EQ(ids, (QStringList{QStringLiteral("77"), QStringLiteral("901")}));
  EXPECT_EQ(idsOf(service.spotOpenOrders, QStringLiteral("id:2")), QStringList{QStringLiteral("31")});
  EXPECT_TRUE(diagnostics.joined().contains(
      QStringLiteral("[TradeLine][modify][binance-spot-trigger-collapse] accountKey=id:1 symbol=BTCUSDT matched=3 removed=2")));

  // A slot of one row is left as it is.
  service.spotOpenOrders.assign({optimistic, unrelated});
  diagnostics.clear();
  service.collapseBinanceSpotTriggerOpenOrdersByTradeLineSlot(QStringLiteral("id:1"), optimistic, kBinanceSpotTrigger,
                                                              QStringLiteral("c-1"));
  EXPECT_EQ(service.spotOpenOrders.items(), (std::vector<Value>{optimistic, unrelated}));
  EXPECT_FALSE(diagnostics.joined().contains(QStringLiteral("binance-spot-trigger-collapse")));
}

TEST_F(OrderTradeLineModifyTest, ASecondMoveWhileTheFirstAwaitsItsCancelIsRefused) {
  const Value htx = with(kHtxFuturesAlgo, {{"clientOrderId", "hc-1"}});
  service.futuresOpenOrders.assign({htx});
  test::ModifyRecordingAdapter& htxAdapter = adapter(QStringLiteral("HTX"), true);
  Completion gate;
  htxAdapter.cancelGate = gate;
  auto first = std::make_shared<std::optional<OrderResult>>();
  auto run = [](OrderService& s, Value order, std::shared_ptr<std::optional<OrderResult>> out) -> QCoro::Task<void> {
    QCoro::Task<OrderResult> moving = s.modifyLimitOrderPriceByAccountKeyImpl(QStringLiteral("id:5"), true, order, 96);
    out->emplace(co_await moving);
  };
  spawn(run(service, htx, first));
  ASSERT_EQ(htxAdapter.cancels.size(), 1U);
  ASSERT_FALSE(*first);

  // The same order, named by its client id alone, from another screen.
  const OrderResult second = move(QStringLiteral("id:5"), true, with(htx, {{"orderId", nullptr}}), 97);
  EXPECT_FALSE(second.success);
  EXPECT_EQ(second.requestId, QStringLiteral("modify-in-progress"));
  EXPECT_EQ(messageOf(second), QStringLiteral("This order is already being changed; wait until that change has finished"));
  EXPECT_EQ(second.platform, QStringLiteral("HTX"));
  EXPECT_EQ(htxAdapter.cancels.size(), 1U);
  EXPECT_TRUE(htxAdapter.submits.empty());

  htxAdapter.cancelGate.reset();
  gate.complete();
  ASSERT_TRUE(*first);
  EXPECT_TRUE((*first)->success);
  EXPECT_EQ(htxAdapter.submits.size(), 1U);
  // Once the first move ended the order may move again.
  service.futuresOpenOrders.assign({htx});
  EXPECT_TRUE(move(QStringLiteral("id:5"), true, htx, 98).success);
  EXPECT_EQ(htxAdapter.submits.size(), 2U);
}

}  // namespace
}  // namespace kw
