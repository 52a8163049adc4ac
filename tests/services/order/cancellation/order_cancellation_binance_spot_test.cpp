// Spot cancels of Binance rows end to end: the order service, the Binance
// spot adapter, BinanceService and the loopback Binance imitation.
#include "common/i18n/translation.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_account_test_support.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/spot/binance_spot_order_test.h"
#include "services/order/order_service.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace kw {
namespace {

using test::BinanceMarket;
using test::HttpAnswer;

// The rows built here carry the key under which the cancel is asked for; both must name the
// account that SetUp stores.
const QString kAccountKey = QStringLiteral("id:1");

class BinanceSpotCancelEndToEndTest : public test::BinanceSpotOrderTest {
 protected:
  void SetUp() override {
    BinanceSpotOrderTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    test::storeBinanceAccount(test::kSpotTestKey, test::kSpotTestSecret);
    test::routeTradePlatformToBinance();
    // The service's own follow-ups (the order-list cancel on BinanceService,
    // the refresh after a cancel), then the fixture's adapter, only borrowed.
    service.onInit();
    // The aliasing constructor with an empty owner yields a pointer that never deletes: the
    // adapter belongs to the base fixture, and an owning pointer would free it a second time.
    service.registerAdapter(OrderService::AdapterPtr(OrderService::AdapterPtr(), &adapter), OrderMarketType::spot);
  }
  // Accounts and bridge readers are process-wide and would otherwise still be there for the next
  // test.
  void TearDown() override {
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    BinanceSpotOrderTest::TearDown();
  }

  // An open limit order put straight into the book: its row as the list shows it.
  Value placeRow(const QString& clientId) {
    return row({{QStringLiteral("orderId"), place(clientId)}, {QStringLiteral("clientOrderId"), clientId}});
  }
  // An order list put straight into the book: its grouped row, whose legs
  // stand in the list too.
  Value placeList(const QString& kind, const QString& listClientId) {
    // Builds the working order at 100, then the pending side by kind: oto adds one sell at 120,
    // otoco a pair around the price, a limit at 120 above and a stop at 90 below. That gives 2 or
    // 3 legs.
    test::BinanceParams params{{"symbol", "BTCUSDT"},         {"listClientOrderId", listClientId},
                               {"workingType", "LIMIT"},      {"workingSide", "BUY"},
                               {"workingPrice", "100"},       {"workingQuantity", "1"},
                               {"workingTimeInForce", "GTC"}, {"pendingSide", "SELL"},
                               {"pendingQuantity", "1"}};
    if (kind == u"oto") {
      params.insert(test::BinanceParams{{"pendingType", "LIMIT"}, {"pendingPrice", "120"}, {"pendingTimeInForce", "GTC"}});
    } else {
      params.insert(test::BinanceParams{{"pendingAboveType", "LIMIT_MAKER"}, {"pendingAbovePrice", "120"},
                     {"pendingBelowType", "STOP_LOSS"}, {"pendingBelowStopPrice", "90"}});
    }
    const test::BinanceOrderAnswer answer = binance.orders().run(
        BinanceMarket::Spot, test::kSpotTestKey, QStringLiteral("orderList.place.") + kind, params, clock().nowMs());
    // EXPECT, because a fatal ASSERT returns without a value and does not compile in a function
    // that returns a Value.
    EXPECT_TRUE(answer.ok()) << answer.body.toStdString();
    const QString listId =
        QString::number(QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("orderListId")).toInteger());
    ValueList legs;
    // The book can hold orders of other placements too, so the legs are picked by the list id the
    // answer gave.
    for (const test::BinanceOrder& order : book()) {
      if (QString::number(order.orderListId) != listId) continue;
      legs.push_back(row({{QStringLiteral("orderId"), QString::number(order.orderId)},
                          {QStringLiteral("clientOrderId"), order.clientOrderId},
                          {QStringLiteral("orderListId"), listId},
                          {QStringLiteral("listClientOrderId"), listClientId}}));
    }
    // Replaces the whole open-order list: rows a test put there before are gone. The grouped row
    // returned below is not itself listed, only its legs are.
    spotOpenOrders().assign(legs);
    return row({{QStringLiteral("orderListId"), listId},
                {QStringLiteral("listClientOrderId"), listClientId},
                {QStringLiteral("groupKey"), QStringLiteral("binance:spot:list:") + listId},
                {QStringLiteral("groupedOrders"), Value(legs)}});
  }
  static Value row(std::initializer_list<std::pair<QString, Value>> fields) {
    Value r = Value::object({{QStringLiteral("accountKey"), kAccountKey},
                             {QStringLiteral("platform"), QStringLiteral("Binance")},
                             {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}});
    for (const auto& [key, value] : fields) r.insert(key, value);
    return r;
  }
  ObservableList<Value>& spotOpenOrders() { return service.spotOpenOrders; }
  qsizetype openInBook() const { return binance.ordersOf(BinanceMarket::Spot, test::kSpotTestKey, true).size(); }
  OrderResult cancel(const Value& order) {
    return checked(runBySeconds(service.cancelSpotOrderByAccountKey(kAccountKey, order)));
  }

  // A member of the derived fixture, so it is destroyed before the base's adapter, to which it
  // only points.
  OrderService service;
};

// The second row, which must stay, shows that the cancel takes out one order matched by id rather
// than clearing the book or the list.
TEST_F(BinanceSpotCancelEndToEndTest, ASingleOrderGoesByItsOrderIdAndLeavesBookAndList) {
  const Value kept = placeRow(QStringLiteral("keep-1"));
  Value order = placeRow(QStringLiteral("single-1"));
  spotOpenOrders().assign({kept, order});

  const OrderResult result = cancel(order);
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  EXPECT_EQ(result.requestId, order.value(QStringLiteral("orderId")).toString());
  EXPECT_EQ(signedCallsTo("DELETE", QStringLiteral("/api/v3/order")), 1);
  EXPECT_EQ(lastSignedCallTo("DELETE", QStringLiteral("/api/v3/order")).params.queryItemValue(QStringLiteral("orderId")),
            order.value(QStringLiteral("orderId")).toString());
  EXPECT_EQ(openInBook(), 1);
  ASSERT_EQ(spotOpenOrders().size(), 1u);
  EXPECT_EQ(spotOpenOrders().items().front().value(QStringLiteral("clientOrderId")), Value(QStringLiteral("keep-1")));
}

TEST_F(BinanceSpotCancelEndToEndTest, AnOrderListGoesInOneRequestByItsListId) {
  for (const QString& kind : {QStringLiteral("oto"), QStringLiteral("otoco")}) {
    SCOPED_TRACE(kind.toStdString());
    const Value list = placeList(kind, kind + QStringLiteral("-list"));
    const qsizetype legs = kind == u"oto" ? 2 : 3;
    ASSERT_EQ(openInBook(), legs);
    // Call counts run on through the loop, so each kind is compared with the count before it: 0
    // then 1 for oto, 1 then 2 for otoco. The count of single-order cancels has to stay 0, or the
    // legs went one by one.
    const int before = signedCallsTo("DELETE", QStringLiteral("/api/v3/orderList"));

    const OrderResult result = cancel(list);
    ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(result.requestId, list.value(QStringLiteral("orderListId")).toString());
    EXPECT_EQ(signedCallsTo("DELETE", QStringLiteral("/api/v3/orderList")), before + 1);
    EXPECT_EQ(lastSignedCallTo("DELETE", QStringLiteral("/api/v3/orderList")).params.queryItemValue(QStringLiteral("orderListId")),
              list.value(QStringLiteral("orderListId")).toString());
    EXPECT_EQ(signedCallsTo("DELETE", QStringLiteral("/api/v3/order")), 0);
    EXPECT_EQ(openInBook(), 0);
    EXPECT_TRUE(spotOpenOrders().empty());
  }
}

// A cancel whose answer never came says what the exchange did, found by
// querying the order; whatever it says, the lists refresh.
TEST_F(BinanceSpotCancelEndToEndTest, ACancelWithoutAnAnswerSaysWhatTheExchangeDidAndTheListsRefresh) {
  int refreshes = 0;
  OrderService::ListHooks hooks;
  hooks.refreshSpotOrdersAfterCancel = [&](const OrderAccount&) { ++refreshes; };
  service.setListHooks(hooks);
  struct Case {
    const char* name;
    bool lostAfterCancelling;  // else lost before the exchange acted
    // How many answers to the follow-up query are dropped after the cancel's own. The cancel and
    // the query share one path, so failNext gets 1 more than this: with 0 the cancel alone is lost
    // and the query finds the order open.
    int droppedQueries;
    bool success;
    const char* messageKey;
  };
  const Case cases[] = {
      {"answer lost after cancelling", true, 0, true, nullptr},
      {"lost before the exchange acted", false, 0, false, "binance_cancel_settled_open"},
      // The query is asked again once after its wait: both go unanswered (the
      // second on a reused connection, which Qt resends once by itself).
      {"the query fails too", false, 1 + 2 * HttpService::kAttempts, false, "binance_cancel_outcome_unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value order = placeRow(QStringLiteral("lost-") + QString::number(&c - cases));
    spotOpenOrders().assign({order});
    // Orders whose cancel failed stay in the book for the later cases: the count here is 1, 1 and
    // 2, and only the first case lowers it.
    const qsizetype open = openInBook();
    const int refreshed = refreshes;
    if (c.lostAfterCancelling) {
      // Here the exchange carries out the cancel and then loses the answer, so the query finds the
      // order cancelled and the result is a success although the cancel itself was never answered.
      binance.faultNextOrder(test::BinanceOrderFault::placeThenLost);
    } else {
      binance.failNext(QStringLiteral("/api/v3/order"), HttpAnswer::dropped(), 1 + c.droppedQueries);
    }

    const OrderResult result = cancel(order);

    EXPECT_EQ(result.success, c.success) << result.message.value_or(QString()).toStdString();
    if (c.messageKey) {
      EXPECT_EQ(result.message, tr(QString::fromLatin1(c.messageKey)));
    }
    EXPECT_EQ(openInBook(), c.success ? open - 1 : open);
    // An unsettled cancel keeps the row: taking it out would hide an order that may still be open.
    EXPECT_EQ(spotOpenOrders().size(), c.success ? 0u : 1u);
    EXPECT_EQ(refreshes, refreshed + 1);
  }
}

// The exchange's refusals, in its own error form, fail with its code and
// text and change neither the book nor the list.
TEST_F(BinanceSpotCancelEndToEndTest, RefusalsFailReadablyAndLeaveTheListsAsTheyWere) {
  struct Case {
    const char* name;
    bool list;                       // cancel a grouped order list, else one order
    std::optional<HttpAnswer> answer;  // scripted in place of the book's own answer
    // A failed result carries a fixed failure code here instead of an order or list id.
    const char* requestId;
    const char* message;
  };
  // An error map fails by its content, not by the HTTP status: the second case comes with 200 and
  // must be read like the third with 400. Code and text are joined in the message, -1000 first and
  // then its text.
  const Case cases[] = {
      {"unknown order", false, std::nullopt, "cancel-spot-failed", "Binance error: -2011 Unknown order sent."},
      {"error map on 200", false, HttpAnswer::json(R"({"code":-1000,"msg":"An unknown error occurred."})"),
       "cancel-spot-failed", "Binance error: -1000 An unknown error occurred."},
      {"error map on 400", false, HttpAnswer::json(R"({"code":-2011,"msg":"Unknown order sent."})", 400),
       "cancel-spot-failed", "Binance error: -2011 Unknown order sent."},
      {"list error map", true, HttpAnswer::json(R"({"code":-2011,"msg":"Unknown order list sent."})", 400),
       "cancel-binance-spot-order-list-failed", "Binance error: -2011 Unknown order list sent."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value target;
    if (c.list) {
      target = placeList(QStringLiteral("oto"), QStringLiteral("refused-list"));
    } else {
      // The case number keeps the client ids apart, because orders of earlier cases are still open
      // in the book.
      const QString stem = QString::number(&c - cases);
      spotOpenOrders().assign({placeRow(QStringLiteral("other-") + stem), placeRow(QStringLiteral("target-") + stem)});
      // The copy keeps the listed row unchanged when the order id is replaced below, so only the
      // request names an unknown order.
      target = spotOpenOrders().items().back().shallowCopy();
      // Unscripted, an order id the book never issued meets the exchange's -2011.
      if (!c.answer) target.insert(QStringLiteral("orderId"), QStringLiteral("987654321"));
    }
    if (c.answer) binance.answerSigned("DELETE", QLatin1String(c.list ? "/api/v3/orderList" : "/api/v3/order"), {*c.answer});
    const qsizetype listed = qsizetype(spotOpenOrders().size());
    // Each case adds two open orders, so this is 2, 4, 6 and 8. A refusal must leave it there, and
    // the list at 2.
    const qsizetype open = openInBook();

    const OrderResult result = cancel(target);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.requestId));
    EXPECT_EQ(result.message.value_or(QString()).toStdString(), c.message);
    EXPECT_EQ(qsizetype(spotOpenOrders().size()), listed);
    EXPECT_EQ(openInBook(), open);
  }
}

}  // namespace
}  // namespace kw
