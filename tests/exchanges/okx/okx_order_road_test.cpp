// OKX's order writes against the imitation with the shared fault table on:
// each placement, cancel and amend ends within the bound in the truth about
// the order, and none reaches OKX twice.
#include "exchanges/okx/futures/okx_futures_adapter.h"
#include "exchanges/okx/modify/okx_tpsl_amends.h"
#include "exchanges/okx/spot/okx_spot_adapter.h"
#include "exchanges/okx/spot/okx_spot_test.h"
#include "foundation/json_reader.h"
#include "services/order/order_service.h"
#include "support/order_road_cases.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kw::test {
namespace {

using Kind = OkxOrderBook::Kind;

// What OKX answers an accepted write, and a refused one.
const QByteArray kAccepted = R"({"code":"0","msg":"","data":[{"ordId":"1","clOrdId":"","sCode":"0","sMsg":""}]})";
const QByteArray kRefused =
    R"({"code":"1","msg":"All operations failed","data":[{"ordId":"","clOrdId":"","sCode":"51008","sMsg":"Order failed. Insufficient balance"}]})";

enum class Write { spotPlace, spotAlgoPlace, swapPlace, swapCancel, spotAlgoCancel, swapLegsAmend, spotAlgoAmend };

struct WriteCase {
  const char* name;
  Write write;
  const char* path;  // the POST the write is
};

const WriteCase kWrites[] = {
    {"spot limit placement", Write::spotPlace, "/api/v5/trade/order"},
    {"spot trigger placement", Write::spotAlgoPlace, "/api/v5/trade/order-algo"},
    {"swap limit placement", Write::swapPlace, "/api/v5/trade/order"},
    {"swap cancel", Write::swapCancel, "/api/v5/trade/cancel-order"},
    {"spot algo cancel", Write::spotAlgoCancel, "/api/v5/trade/cancel-algos"},
    {"swap attached stop-loss amend", Write::swapLegsAmend, "/api/v5/trade/amend-order"},
    {"spot algo stop-loss amend", Write::spotAlgoAmend, "/api/v5/trade/amend-algos"},
};

bool isPlacement(Write write) {
  return write == Write::spotPlace || write == Write::spotAlgoPlace || write == Write::swapPlace;
}

// A cancel's or amend's map answer as a result.
QCoro::Task<OrderResult> asResult(QCoro::Task<Value> task) {
  const Value answer = co_await std::move(task);
  if (answer.value(QStringLiteral("success")).toBool())
    co_return OrderResult::ok(QStringLiteral("OKX"), answer, QString());
  co_return OrderResult::fail(answer.value(QStringLiteral("message")).toString(), QStringLiteral("OKX"), QString(),
                              answer);
}

class OkxOrderRoadTest : public OkxSpotAdapterTest {
 protected:
  void SetUp() override {
    OkxSpotAdapterTest::SetUp();
    futures = std::make_shared<OkxFuturesAdapter>(*sockets, btcSwapCatalogRow);
  }
  void TearDown() override {
    futures.reset();
    OkxSpotAdapterTest::TearDown();
  }

  // The fault on the imitation: after acting (the book's own answer
  // replaced), or before (the request answered without reaching the book).
  void plant(OrderRoadFault fault, const WriteCase& write) {
    const QString path = QString::fromLatin1(write.path);
    const auto afterActing = [&](HttpAnswer answer) {
      if (isPlacement(write.write)) {
        trade.placeThenAnswer(std::move(answer));
      } else {
        trade.doThenAnswer(path, std::move(answer));
      }
    };
    HttpAnswer held = HttpAnswer::json(kAccepted);
    switch (fault) {
      case OrderRoadFault::answerLost:
        afterActing(HttpAnswer::dropped());
        break;
      case OrderRoadFault::answerCut:
        afterActing(HttpAnswer::truncated(kAccepted));
        break;
      case OrderRoadFault::answerHeld:
        afterActing(held.held());
        break;
      case OrderRoadFault::notJson:
        afterActing(HttpAnswer::malformed());
        break;
      case OrderRoadFault::cutBeforeActing:
        okx.failNext(path, HttpAnswer::truncated(kAccepted));
        break;
      case OrderRoadFault::errorCode:
        okx.failNext(path, HttpAnswer::json(kRefused));
        break;
    }
  }

  // The order a cancel or an amend works on, placed straight on the book:
  // its id.
  QString arrange(Write write, const QString& clientId) {
    const auto idOf = [](const OkxBookAnswer& answer, const char* key) {
      return answer.order->value(QLatin1String(key)).toString();
    };
    switch (write) {
      case Write::swapCancel:
        return idOf(book.place(kKey,
                               {{"instId", "BTC-USDT-SWAP"},
                                {"clOrdId", clientId},
                                {"side", "buy"},
                                {"ordType", "limit"},
                                {"px", "90"},
                                {"sz", "1"}},
                               Kind::order, 0),
                    "ordId");
      case Write::swapLegsAmend:
        return idOf(
            book.place(kKey,
                       {{"instId", "BTC-USDT-SWAP"},
                        {"clOrdId", clientId},
                        {"side", "buy"},
                        {"ordType", "limit"},
                        {"px", "90"},
                        {"sz", "1"},
                        {"attachAlgoOrds",
                         QJsonArray{QJsonObject{{"attachAlgoId", "a1"}, {"slTriggerPx", "80"}, {"slOrdPx", "-1"}}}}},
                       Kind::order, 0),
            "ordId");
      case Write::spotAlgoCancel:
      case Write::spotAlgoAmend:
        return idOf(book.place(kKey,
                               {{"instId", "BTC-USDT"},
                                {"algoClOrdId", clientId},
                                {"side", "sell"},
                                {"ordType", "conditional"},
                                {"sz", "0.02"},
                                {"slTriggerPx", "58000"},
                                {"slOrdPx", "-1"}},
                               Kind::algo, 0),
                    "algoId");
      default:
        return {};
    }
  }

  QCoro::Task<OrderResult> start(Write write, const QString& clientId, const QString& id) {
    OrderRequest request{.platform = QStringLiteral("OKX"),
                         .symbol = QStringLiteral("BTC-USDT"),
                         .side = OrderSide::buy,
                         .type = OrderTypeKind::limit,
                         .quantity = 0.02,
                         .price = 60000};
    request.clientOrderId = clientId;
    switch (write) {
      case Write::spotPlace:
        return adapter->submitOrder(orderAccount, request);
      case Write::spotAlgoPlace:
        request.side = OrderSide::sell;
        request.type = OrderTypeKind::marketStopLoss;
        request.price.reset();
        request.triggerPrice = 58000;
        return adapter->submitOrder(orderAccount, request);
      case Write::swapPlace:
        request.symbol = QStringLiteral("BTCUSDT");
        request.marketType = OrderMarketType::futures;
        request.quantity = 0.01;
        request.price = 90;
        return futures->submitOrder(orderAccount, request);
      case Write::swapCancel:
        return asResult(service->cancelFuturesOrder({.apiKey = key,
                                                     .apiSecret = secret,
                                                     .apiPassphrase = pass,
                                                     .symbol = QStringLiteral("BTC-USDT-SWAP"),
                                                     .orderId = id}));
      case Write::spotAlgoCancel:
        return asResult(adapter->cancelAlgoOrderByRest(orderAccount, id, QString(), QStringLiteral("BTC-USDT")));
      case Write::swapLegsAmend:
        return asResult(okx::amendSwapAttachedTpSlByRest(
            orderAccount,
            {.symbol = QStringLiteral("BTC-USDT-SWAP"),
             .orderId = id,
             .clientOrderId = clientId,
             .order =
                 json::parse(QByteArrayView(R"({"attachAlgoOrds":[{"attachAlgoId":"a1","slTriggerPx":"80"}]})")).value,
             .stopLoss = 85.0}));
      case Write::spotAlgoAmend:
        break;
    }
    return asResult(okx::amendSpotAlgoTpSlByRest(orderAccount,
                                                 {.symbol = QStringLiteral("BTC-USDT"),
                                                  .orderId = id,
                                                  .clientOrderId = QString(),
                                                  .order = Value::map(),
                                                  .stopLoss = 57000.0},
                                                 0.1));
  }

  // Whether the exchange holds what the write asked: the orders one
  // placement holds (never more than one), the cancel or the amend done.
  int held(const QString& clientId) const {
    int n = 0;
    for (Kind kind : {Kind::order, Kind::algo})
      for (const QJsonObject& order : book.orders(kKey, kind))
        n += order.value("clOrdId").toString() == clientId || order.value("algoClOrdId").toString() == clientId;
    return n;
  }
  bool acted(Write write, const QString& clientId, const QString& id) const {
    switch (write) {
      case Write::spotPlace:
      case Write::spotAlgoPlace:
      case Write::swapPlace:
        return held(clientId) == 1;
      case Write::swapCancel:
        return book.find(kKey, Kind::order, id, {})->value("state").toString() == u"canceled";
      case Write::spotAlgoCancel:
        return book.find(kKey, Kind::algo, id, {})->value("state").toString() == u"canceled";
      case Write::swapLegsAmend:
        return book.find(kKey, Kind::order, id, {})
                   ->value("attachAlgoOrds")
                   .toArray()
                   .at(0)
                   .toObject()
                   .value("slTriggerPx")
                   .toString() == u"85";
      case Write::spotAlgoAmend:
        return book.find(kKey, Kind::algo, id, {})->value("slTriggerPx").toString() == u"57000";
    }
    return false;
  }
  int calls(const QByteArray& method, const QString& pathStart) const {
    int n = 0;
    for (const OkxSignedCall& call : okx.signedCalls())
      n += call.method == method && call.requestPath.section(u'?', 0, 0) == pathStart;
    return n;
  }
  // The POSTs that reached the imitation, answered or not.
  int posts(const char* path) const {
    int n = 0;
    for (const RecordedRequest& request : okx.http().requestsTo(QString::fromLatin1(path)))
      n += request.method == "POST";
    return n;
  }
  int lookUps() const {
    return calls("GET", QStringLiteral("/api/v5/trade/order")) +
           calls("GET", QStringLiteral("/api/v5/trade/order-algo"));
  }

  std::shared_ptr<OkxFuturesAdapter> futures;
};

TEST_F(OkxOrderRoadTest, EveryWriteEndsInTheTruthWithinTheBoundAndIsSentOnce) {
  int n = 0;
  for (const WriteCase& write : kWrites) {
    for (const OrderRoadCase& c : kOrderRoadCases) {
      SCOPED_TRACE(std::string(write.name) + ": " + c.name);
      const QString clientId = QStringLiteral("road") + QString::number(++n);
      const QString id = arrange(write.write, clientId);
      const int postsBefore = posts(write.path);
      const int looked = lookUps();
      plant(c.fault, write);
      const qint64 began = time.nowMs();

      const OrderResult result =
          driveOrderRoad(start(write.write, clientId, id), time, *http, [this] { return okx.http().heldCount(); });

      EXPECT_LE(time.nowMs() - began, kOrderRoadBoundMs);
      EXPECT_EQ(result.success, c.acted) << result.message.value_or(QString()).toStdString();
      EXPECT_EQ(acted(write.write, clientId, id), c.acted);
      EXPECT_LE(held(clientId), 1);
      EXPECT_EQ(posts(write.path) - postsBefore, 1);
      EXPECT_EQ(lookUps() > looked, c.looksUp);
    }
  }
}

// A look-up row in a state OKX gives no placed order confirms nothing: the
// placement stays unconfirmed, and is not sent again.
TEST_F(OkxOrderRoadTest, ASpotPlacementLookUpTakesOnlyAPlacedState) {
  // OKX refuses the client id it holds (51016); the row it holds reads
  // no state of an order placed.
  const QString ordId = book.place(kKey,
                                   {{"instId", "BTC-USDT"}, {"clOrdId", "held1"}, {"side", "buy"}, {"ordType", "limit"},
                                    {"sz", "0.02"}, {"px", "60000"}},
                                   Kind::order, 0)
                            .order->value("ordId")
                            .toString();
  book.setState(kKey, Kind::order, ordId, QStringLiteral("unknown"));
  OrderRequest limit{.platform = QStringLiteral("OKX"),
                     .symbol = QStringLiteral("BTC-USDT"),
                     .side = OrderSide::buy,
                     .type = OrderTypeKind::limit,
                     .quantity = 0.02,
                     .price = 60000};
  limit.clientOrderId = QStringLiteral("held1");
  const OrderResult result = submit(limit);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, tr(QStringLiteral("okx_spot_order_unconfirmed_not_resent"),
                               {{QStringLiteral("clientOrderId"), QStringLiteral("held1")}}));
  EXPECT_EQ(posts("/api/v5/trade/order"), 1);
  EXPECT_EQ(lookUps(), 2);
  EXPECT_TRUE(rows.empty());
  // Live, it is the placement found.
  book.setState(kKey, Kind::order, ordId, QStringLiteral("live"));
  EXPECT_TRUE(submit(limit).success);
}

// An amend whose outcome stays unknown has the order service list the
// account's orders again, so the rows show what OKX holds.
TEST_F(OkxOrderRoadTest, AnUnconfirmedAmendRefreshesTheOrderList) {
  storeOkxAccountRoutedToService(kKey, kSecret, kPass);
  auto& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  orders.onInit();
  const QString id = arrange(Write::swapLegsAmend, QStringLiteral("am1"));
  okx.failNext(QStringLiteral("/api/v5/trade/amend-order"), HttpAnswer::dropped());
  const int listedBefore = calls("GET", QStringLiteral("/api/v5/trade/orders-pending"));

  const OrderResult result = driveOrderRoad(start(Write::swapLegsAmend, QStringLiteral("am1"), id), time, *http,
                                            [this] { return okx.http().heldCount(); });
  pumpUntil([&] { return calls("GET", QStringLiteral("/api/v5/trade/orders-pending")) > listedBefore; });

  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, tr(QStringLiteral("okx_amend_unconfirmed"), {{QStringLiteral("clientOrderId"), id}}));
  EXPECT_GT(calls("GET", QStringLiteral("/api/v5/trade/orders-pending")), listedBefore);
  orders.onClose();
  AppConstants::apiAccount().clear();
  UtilityServiceBridge::reset();
}

}  // namespace
}  // namespace kw::test
