#include "exchanges/bitget/futures/bitget_futures_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/bitget/spot/bitget_order_numbers.h"
#include "exchanges/bitget/bitget_order_test.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"

#include <algorithm>

#include <gtest/gtest.h>

// BitgetFuturesAdapter against the imitation: the documented bodies, the
// exchange's refusals and the faults of the way, each counted in the
// imitation's order book.
namespace kw {
namespace {

using test::BitgetImitation;
using test::BitgetOrderKind;
using test::HttpAnswer;
using Adapter = BitgetFuturesAdapter;

const QString kPlace = QStringLiteral("/api/v2/mix/order/place-order");
const QString kPlan = QStringLiteral("/api/v2/mix/order/place-plan-order");
const QString kTpsl = QStringLiteral("/api/v2/mix/order/place-tpsl-order");
const QString kClose = QStringLiteral("/api/v2/mix/order/close-positions");
const QString kDetail = QStringLiteral("/api/v2/mix/order/detail");

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

OrderRequest futures(OrderSide side, OrderTypeKind type, double qty, const char* extra = "{}") {
  OrderRequest r;
  r.platform = QStringLiteral("Bitget");
  r.symbol = QStringLiteral("BTCUSDT");
  r.marketType = OrderMarketType::futures;
  r.side = side;
  r.type = type;
  r.quantity = qty;
  r.clientOrderId = QStringLiteral("cid_1");
  r.extra = jsonValue(extra);
  return r;
}

OrderRequest with(OrderRequest r, std::optional<double> price, std::optional<double> trigger = std::nullopt,
                  bool reduceOnly = false) {
  r.price = price;
  r.triggerPrice = trigger;
  r.reduceOnly = reduceOnly;
  return r;
}

// A catalog row: size step 0.001, minimum 0.01, price step 0.01.
const char* kMeta =
    R"({"symbolMeta":{"extra":{"sizeMultiplier":"0.001","minTradeNum":"0.01","pricePlace":"2"}}})";

class BitgetFuturesAdapterTest : public test::BitgetOrderTest {
 protected:
  void TearDown() override {
    for (const char* secret : {"the-key", "the-secret", "the-phrase"}) {
      EXPECT_FALSE(printed.joined().contains(QString::fromLatin1(secret))) << secret;
    }
    BitgetOrderTest::TearDown();
  }
  OrderResult submit(OrderRequest request) { return run(adapter.submitOrder(account, std::move(request))); }
  QString bodyText(const QString& path) const {
    for (qsizetype i = imitation.signedCalls().size() - 1; i >= 0; --i) {
      if (imitation.signedCalls()[i].path == path) return QString::fromUtf8(imitation.signedCalls()[i].body);
    }
    return {};
  }

  WebSocketService ws{WebSocketProxyHooks{}};
  Adapter adapter{ws, [](const QString&, const QString&) { return std::nullopt; }};
};

TEST_F(BitgetFuturesAdapterTest, EachOrderKindReachesItsPathInTheDocumentedForm) {
  struct Case {
    const char* name;
    OrderRequest request;
    const QString* path;
    const char* body;
  };
  const Case cases[] = {
      {"limit open, price floored to the tick",
       with(futures(OrderSide::buy, OrderTypeKind::limit, 0.0123, kMeta), 100.127), &kPlace,
       R"({"symbol":"BTCUSDT","productType":"USDT-FUTURES","marginMode":"crossed","marginCoin":"USDT","size":"0.012","side":"buy","orderType":"limit","force":"gtc","price":"100.12","tradeSide":"open","clientOid":"cid_1"})"},
      {"a reduce-only market order without the flag is a normal close",
       with(futures(OrderSide::sell, OrderTypeKind::market, 0.5, R"({"positionSide":"LONG"})"), std::nullopt,
            std::nullopt, true),
       &kPlace,
       R"({"symbol":"BTCUSDT","productType":"USDT-FUTURES","marginMode":"crossed","marginCoin":"USDT","size":"0.5","side":"buy","orderType":"market","force":"gtc","tradeSide":"close","clientOid":"cid_1"})"},
      {"the flag true closes the whole position",
       with(futures(OrderSide::sell, OrderTypeKind::market, 0.5,
                    R"({"positionSide":"LONG","bitgetUseClosePositionsApi":true})"),
            std::nullopt, std::nullopt, true),
       &kClose, R"({"symbol":"BTCUSDT","productType":"USDT-FUTURES","holdSide":"long"})"},
      {"a plan order is a normal plan with its attached legs",
       with(futures(OrderSide::buy, OrderTypeKind::marketStopLoss, 1,
                    R"({"algoOrderType":"TAKE_PROFIT","tp_trigger_price":"120","triggerPriceType":"mark","marginType":"isolated"})"),
            std::nullopt, 110),
       &kPlan,
       R"({"planType":"normal_plan","symbol":"BTCUSDT","productType":"USDT-FUTURES","marginMode":"isolated","marginCoin":"USDT","size":"1","triggerPrice":"110","triggerType":"mark_price","side":"buy","orderType":"market","tradeSide":"open","clientOid":"cid_1","stopSurplusTriggerPrice":"120","stopSurplusTriggerType":"mark_price","presetStopSurplusPrice":"120"})"},
      {"a reduce-only stop is a TP/SL order on the position",
       with(futures(OrderSide::sell, OrderTypeKind::marketStopLoss, 1, R"({"algoOrderType":"STOP_MARKET"})"),
            std::nullopt, 90, true),
       &kTpsl,
       R"({"marginCoin":"USDT","productType":"USDT-FUTURES","symbol":"BTCUSDT","planType":"loss_plan","triggerPrice":"90","triggerType":"fill_price","holdSide":"long","size":"1","executePrice":"0","clientOid":"cid_1"})"},
  };
  int n = 0;
  for (const Case& c : cases) {
    OrderRequest request = c.request;
    request.clientOrderId = QStringLiteral("cid_%1").arg(++n);
    const OrderResult result = submit(request);
    EXPECT_TRUE(result.success) << c.name << ": " << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(bodyText(*c.path), QString::fromUtf8(c.body).replace(QStringLiteral("cid_1"), *request.clientOrderId))
        << c.name;
    EXPECT_TRUE(result.requestId.startsWith(QStringLiteral("Bitget-"))) << c.name;
  }
  EXPECT_EQ(count(BitgetOrderKind::Futures), 3);
  EXPECT_EQ(count(BitgetOrderKind::FuturesPlan), 2);
}

TEST_F(BitgetFuturesAdapterTest, WhatCannotBeSentFailsWithoutARequest) {
  struct Case {
    OrderRequest request;
    const char* message;
  };
  OrderRequest spot = futures(OrderSide::buy, OrderTypeKind::market, 1);
  spot.marketType = OrderMarketType::spot;
  const Case cases[] = {
      {with(futures(OrderSide::buy, OrderTypeKind::market, 0.0099, kMeta), std::nullopt),
       "Exception: bitget_futures_size_invalid"},
      {with(futures(OrderSide::buy, OrderTypeKind::limit, 1), std::nullopt), "Exception: bitget_futures_limit_missing_price"},
      {with(futures(OrderSide::buy, OrderTypeKind::marketStopLoss, 1), std::nullopt),
       "Exception: bitget_futures_tpsl_missing_trigger"},
      {spot, "bitget_futures_adapter_futures_only"},
  };
  for (const Case& c : cases) {
    const OrderResult result = submit(c.request);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, QString::fromUtf8(c.message));
  }
  account.apiPassphrase = SecretText(QStringLiteral("  "));
  EXPECT_EQ(submit(futures(OrderSide::buy, OrderTypeKind::market, 1)).message,
            tr(QStringLiteral("bitget_missing_passphrase_place")));
  EXPECT_TRUE(imitation.signedCalls().isEmpty());
}

TEST_F(BitgetFuturesAdapterTest, OnlyTheExchangesRefusalsLeadToOneMoreTry) {
  // One-way account: the hedge form is refused, the one-way form placed.
  imitation.setOneWayMode(kKey);
  OrderResult result = submit(with(futures(OrderSide::sell, OrderTypeKind::market, 0.5, R"({"positionSide":"LONG"})"),
                                   std::nullopt, std::nullopt, true));
  EXPECT_TRUE(result.success);
  EXPECT_EQ(lastBody(kPlace).value(QStringLiteral("side")).toString(), QStringLiteral("sell"));
  EXPECT_EQ(lastBody(kPlace).value(QStringLiteral("reduceOnly")).toString(), QStringLiteral("YES"));
  EXPECT_FALSE(lastBody(kPlace).contains(QStringLiteral("tradeSide")));
  imitation.setOneWayMode(kKey, false);

  // A size scale the exchange names: sent again truncated to it.
  imitation.setSizeScale(QStringLiteral("BTCUSDT"), 2);
  OrderRequest scaled = futures(OrderSide::buy, OrderTypeKind::market, 0.0123);
  scaled.clientOrderId = QStringLiteral("cid_2");
  EXPECT_TRUE(submit(scaled).success);
  EXPECT_EQ(lastBody(kPlace).value(QStringLiteral("size")).toString(), QStringLiteral("0.01"));
  EXPECT_EQ(count(BitgetOrderKind::Futures), 2);

  // A refused limit order is reported, not placed again in another form.
  imitation.failNext(kPlace, BitgetImitation::error(400, QStringLiteral("40762"),
                                                    QStringLiteral("The order amount exceeds the balance")));
  const int before = int(imitation.signedCalls().size());
  OrderRequest limit = with(futures(OrderSide::buy, OrderTypeKind::limit, 1), 100);
  limit.clientOrderId = QStringLiteral("cid_3");
  result = submit(limit);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), QStringLiteral("40762 The order amount exceeds the balance")}}));
  EXPECT_EQ(result.raw->value(QStringLiteral("code")).toString(), QStringLiteral("40762"));
  EXPECT_EQ(imitation.signedCalls().size(), before);  // the refusal came before the signed checks
  EXPECT_EQ(verifiedCalls(kPlan), 0);
  EXPECT_EQ(count(BitgetOrderKind::Futures), 2);
}

TEST_F(BitgetFuturesAdapterTest, AfterAnyFaultTheResultMatchesWhatTheExchangeHolds) {
  struct Case {
    const char* name;
    std::function<void(BitgetImitation&)> fault;
    int held;  // orders the imitation holds afterwards
  };
  const Case cases[] = {
      {"answer dropped after placing", [](BitgetImitation& b) { b.orders().failAfterHandling(kPlace, HttpAnswer::dropped()); }, 1},
      {"server error after placing", [](BitgetImitation& b) { b.orders().failAfterHandling(kPlace, HttpAnswer::of(502)); }, 1},
      {"malformed answer after placing", [](BitgetImitation& b) { b.orders().failAfterHandling(kPlace, HttpAnswer::malformed()); }, 1},
      {"dropped before placing", [](BitgetImitation& b) { b.failNext(kPlace, HttpAnswer::dropped(), 8); }, 0},
      {"server error before placing", [](BitgetImitation& b) { b.failNext(kPlace, HttpAnswer::of(503), 8); }, 0},
      {"clock 50 s ahead", [](BitgetImitation& b) { b.setSkew(50'000); }, 1},
  };
  int total = 0;
  for (const Case& c : cases) {
    OrderRequest request = futures(OrderSide::buy, OrderTypeKind::market, 1);
    request.clientOrderId = QStringLiteral("cid_%1").arg(total);
    c.fault(imitation);
    const int before = count(BitgetOrderKind::Futures);
    const OrderResult result = submit(request);
    const int held = count(BitgetOrderKind::Futures) - before;
    EXPECT_EQ(held, c.held) << c.name;
    EXPECT_EQ(result.success, held == 1) << c.name << ": " << result.message.value_or(QString()).toStdString();
    if (!result.success) {
      EXPECT_EQ(result.message, tr(QStringLiteral("bitget_order_unconfirmed_not_resent"),
                                   {{QStringLiteral("clientOrderId"), *request.clientOrderId}}))
          << c.name;
    } else {
      EXPECT_EQ(result.raw->value(QStringLiteral("data")).value(QStringLiteral("clientOid")).toString().isEmpty() &&
                    result.raw->value(QStringLiteral("clientOid")).toString().isEmpty(),
                false)
          << c.name;
    }
    imitation.setSkew(0);
    imitation.failNext(kPlace, HttpAnswer::of(200), 0);  // an unused fault ends with its case
    ++total;
  }
}

// Bitget refuses a clientOid it holds: the order sent again is the one
// found; an order of another size under that clientOid is another order,
// and this one was refused.
TEST_F(BitgetFuturesAdapterTest, ADuplicateClientOidIsPlacedOnlyWhenTheHolderIsTheOrderSent) {
  OrderRequest request = futures(OrderSide::buy, OrderTypeKind::market, 1);
  request.clientOrderId = QStringLiteral("dup_1");
  ASSERT_TRUE(submit(request).success);
  const int before = count(BitgetOrderKind::Futures);
  EXPECT_TRUE(submit(request).success);
  request.quantity = 2;
  const OrderResult other = submit(request);
  EXPECT_FALSE(other.success);
  EXPECT_EQ(other.message, tr(QStringLiteral("order_client_id_held_by_another_order"),
                              {{QStringLiteral("clientOrderId"), QStringLiteral("dup_1")}}));
  EXPECT_EQ(count(BitgetOrderKind::Futures), before);
}

TEST_F(BitgetFuturesAdapterTest, ASlowAnswerAfterPlacingIsWaitedForAndTheOrderPlacedOnce) {
  book().holdAfterHandling(kPlace);
  auto pending = test::launch(adapter.submitOrder(account, futures(OrderSide::buy, OrderTypeKind::market, 1)));
  ASSERT_TRUE(test::pumpUntil([&] { return imitation.http().heldCount() == 1; }));
  EXPECT_EQ(count(BitgetOrderKind::Futures), 1);
  imitation.http().releaseHeld();
  test::runToEnd(pending, time, *http);
  const OrderResult result = test::resultOf(pending);
  EXPECT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  EXPECT_EQ(count(BitgetOrderKind::Futures), 1);
}

TEST_F(BitgetFuturesAdapterTest, AnOrderWithoutAClientOidGetsOneAndIsLookedUpByIt) {
  OrderRequest request = futures(OrderSide::buy, OrderTypeKind::market, 1);
  request.clientOrderId.reset();
  book().failAfterHandling(kPlace, HttpAnswer::dropped());
  const OrderResult result = submit(request);
  ASSERT_TRUE(result.success);
  const QString sent = lastBody(kPlace).value(QStringLiteral("clientOid")).toString();
  EXPECT_FALSE(sent.isEmpty());
  EXPECT_EQ(result.raw->value(QStringLiteral("clientOid")).toString(), sent);
  EXPECT_EQ(count(BitgetOrderKind::Futures), 1);
}

TEST(BitgetFuturesNumbers, GoldenTexts) {
  const std::pair<double, const char*> texts[] = {{5, "5"},        {5.5, "5.5"},     {100.12, "100.12"},
                                                  {0.1 + 0.2, "0.30000000000000004"}, {1e-7, "1e-7"},
                                                  {0.000001, "0.000001"},             {-3, "-3"}};
  for (const auto& [x, text] : texts) EXPECT_EQ(Adapter::formatNumber(x), QLatin1String(text)) << text;
  EXPECT_EQ(bitget::decimalsFromStep(0.01), 2);
  EXPECT_EQ(bitget::decimalsFromStep(1), 0);
  EXPECT_EQ(bitget::decimalsFromStep(0.0005), 4);
  EXPECT_EQ(bitget::decimalsFromStep(0), std::nullopt);
  const Adapter::ContractMeta scaleOnly = Adapter::contractMetaOfRow(jsonValue(R"({"extra":{"pricePlace":"3"}})"));
  EXPECT_DOUBLE_EQ(scaleOnly.priceStep.value_or(0), 0.001);
  const Adapter::ContractMeta halfStep = Adapter::contractMetaOfRow(jsonValue(R"({"extra":{"priceStep":"0.5"}})"));
  EXPECT_EQ(Adapter::formatNumber(Adapter::quantizePrice(halfStep, 100)), QStringLiteral("100"));
  EXPECT_EQ(Adapter::formatNumber(Adapter::quantizePrice(halfStep, 100.7)), QStringLiteral("100.5"));
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The optimistic rows an accepted order leaves in the order service.
class BitgetFuturesOptimisticRowsTest : public BitgetFuturesAdapterTest {
 protected:
  void SetUp() override {
    BitgetFuturesAdapterTest::SetUp();
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
  }
  ValueList rowsOf(const ObservableList<Value>& list) const {
    ValueList out;
    for (const Value& row : list.items()) {
      if (row.value(QStringLiteral("accountKey")).toString() == account.accountKey) out.push_back(row);
    }
    return out;
  }
  OrderService* orders = nullptr;
};

TEST_F(BitgetFuturesOptimisticRowsTest, PlanAndStopOrdersShowAnOpenOrderAndOpeningMarketOrdersAPosition) {
  // A limit order: no optimistic row.
  ASSERT_TRUE(submit(with(futures(OrderSide::buy, OrderTypeKind::limit, 1), 100)).success);
  EXPECT_TRUE(rowsOf(orders->futuresOpenOrders).empty());
  EXPECT_TRUE(rowsOf(orders->futuresPositions).empty());

  // A normal plan order keeps its plan label.
  OrderRequest plan = with(futures(OrderSide::buy, OrderTypeKind::marketStopLoss, 1), std::nullopt, 110);
  plan.clientOrderId = QStringLiteral("cid_plan");
  ASSERT_TRUE(submit(plan).success);
  // A take-profit on a long.
  OrderRequest tp = with(futures(OrderSide::sell, OrderTypeKind::marketStopLoss, 1,
                                 R"({"algoOrderType":"TAKE_PROFIT_MARKET","positionSide":"LONG"})"),
                         std::nullopt, 130, true);
  tp.clientOrderId = QStringLiteral("cid_tp");
  ASSERT_TRUE(submit(tp).success);
  const ValueList open = rowsOf(orders->futuresOpenOrders);
  ASSERT_EQ(open.size(), 2u);
  struct Row {
    const char* clientOid;
    const char* planType;
    const char* label;
    bool reduceOnly;
  };
  const Row want[] = {{"cid_plan", "normal_plan", "plan_market_label", false},
                      {"cid_tp", "profit_plan", "take_profit_market_label", true}};
  for (const Row& w : want) {
    const auto it = std::find_if(open.begin(), open.end(), [&](const Value& row) {
      return row.value(QStringLiteral("clientOrderId")).toString() == QLatin1String(w.clientOid);
    });
    ASSERT_NE(it, open.end()) << w.clientOid;
    EXPECT_EQ(it->value(QStringLiteral("planType")).toString(), QLatin1String(w.planType));
    EXPECT_EQ(it->value(QStringLiteral("typeLabel")).toString(), tr(QString::fromLatin1(w.label)));
    EXPECT_EQ(it->value(QStringLiteral("reduceOnly")).toBool(), w.reduceOnly);
    EXPECT_EQ(it->value(QStringLiteral("avgPrice")).toString(), QStringLiteral("--"));
    EXPECT_EQ(it->value(QStringLiteral("marginType")).toString(), QStringLiteral("CROSSED"));
    EXPECT_EQ(it->value(QStringLiteral("platform")).toString(), QStringLiteral("Bitget"));
    EXPECT_FALSE(it->value(QStringLiteral("orderId")).toString().isEmpty());
  }

  // An opening market order shows a position; a second one of that side adds none.
  for (const char* cid : {"cid_m1", "cid_m2"}) {
    OrderRequest market = futures(OrderSide::buy, OrderTypeKind::market, 0.0123, kMeta);
    market.referencePrice = 100;
    market.clientOrderId = QString::fromLatin1(cid);
    ASSERT_TRUE(submit(market).success);
  }
  const ValueList positions = rowsOf(orders->futuresPositions);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].value(QStringLiteral("positionSide")).toString(), QStringLiteral("LONG"));
  EXPECT_DOUBLE_EQ(positions[0].value(QStringLiteral("qty")).toDouble(), 0.012);
  EXPECT_EQ(positions[0].value(QStringLiteral("marginType")).toString(), QStringLiteral("CROSS"));

  // A market order that rounds to nothing is refused before anything is written.
  EXPECT_FALSE(submit(futures(OrderSide::sell, OrderTypeKind::market, 0.0099, kMeta)).success);
  EXPECT_EQ(rowsOf(orders->futuresPositions).size(), 1u);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST(BitgetRegistration, FuturesAndSpotOrdersGoToTheBitgetAdapters) {
  ServiceRegistry::instance().reset();
  EXPECT_EQ(BitGetService::platformRegistration().futuresAdapter(), nullptr);  // no socket service yet
  ServiceRegistry::instance().put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
  const TradePlatformRegistration registration = BitGetService::platformRegistration();
  const std::shared_ptr<OrderPlatformAdapter> futures = registration.futuresAdapter();
  EXPECT_NE(dynamic_cast<BitgetFuturesAdapter*>(futures.get()), nullptr);
  ASSERT_TRUE(registration.spotAdapter);
  const std::shared_ptr<OrderPlatformAdapter> spot = registration.spotAdapter();
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->platform(), QStringLiteral("Bitget"));
  ServiceRegistry::instance().reset();
}

}  // namespace
}  // namespace kw
