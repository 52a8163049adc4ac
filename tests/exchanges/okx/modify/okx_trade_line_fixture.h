/*
 * Gives the move tests a complete order path to drive and three places to compare afterwards: the
 * order book, the order service's list and the result handed back. A test puts an order into the
 * book, writes the matching row into the list, and passes that row to one of the move helpers,
 * which waits for the answer and stores it. Book and list are filled separately, so the ids in
 * both have to agree. Teardown reads the stored results before it takes the services apart.
 */
#pragma once

// Moves of OKX orders end to end: the trade-line gateway with the order
// service's routes, the real order service, the OKX service with its swap
// and spot adapters, and the loopback OKX imitation with its order book.
// Every printed line, result and raw answer is checked for the key, the
// secret, the passphrase and the login signs.
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/okx/futures/okx_futures_adapter.h"
#include "exchanges/okx/okx_account_test.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/spot/okx_spot_adapter.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/scoped_registrations.h"
#include "support/okx/okx_imitation_trade.h"
#include "support/scoped_locale.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"
#include "services/order/modify/symbol_rules_arrived.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace kw::test {

inline const QString kOkxMoveAccount = QStringLiteral("id:1");

class OkxTradeLineTest : public OkxAccountTest {
 protected:
  using Kind = OkxOrderBook::Kind;

  void SetUp() override {
    OkxAccountTest::SetUp();
    modifyPathRegistrations.installModifyPathsOf({OkxService::platformRegistration()});
    test::markSymbolRulesArrived(*config, QStringLiteral("OKX"));
    // Only this one swap has rules; other instruments get nullopt. With a tick of 0.1 a move to
    // 95.37 reaches the book as 95.3, and with a contract value of 0.01 BTC one contract is listed
    // as a quantity of 0.01.
    futuresAdapter = std::make_shared<OkxFuturesAdapter>(*sockets, [](bool futures, const QString& instId, const QString&) {
      if (!futures || instId != u"BTC-USDT-SWAP") return std::optional<Value>();
      return std::optional<Value>(json::parse(QByteArrayView(
          R"({"extra":{"tickSz":"0.1","lotSz":"1","minSz":"1","ctVal":"0.01","ctValCcy":"BTC","instIdCode":"10459"},"settleCcy":"USDT"})")).value);
    });
    // The spot rules carry no contract value, so sizes are in the coin itself: 0.5 is 500 lots of
    // 0.001. A price of 101.27 goes out as 101.2.
    spotAdapter = std::make_shared<OkxSpotAdapter>(sockets, [](const QString& instId) -> std::optional<Value> {
      if (instId != u"BTC-USDT") return std::nullopt;
      return Value::object({{QStringLiteral("extra"),
                             Value::object({{QStringLiteral("tickSz"), QStringLiteral("0.1")},
                                            {QStringLiteral("lotSz"), QStringLiteral("0.001")},
                                            {QStringLiteral("minSz"), QStringLiteral("0.001")},
                                            {QStringLiteral("minNotional"), QStringLiteral("1")}})}});
    });
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    orders->registerAdapter(futuresAdapter, OrderMarketType::futures);
    orders->registerAdapter(spotAdapter, OrderMarketType::spot);
    storeOkxAccountRoutedToService(kKey, kSecret, kPass);
    // Refreshes after a change find the book as listed here: nothing.
    for (const char* path : {"/api/v5/trade/orders-pending", "/api/v5/trade/orders-algo-pending",
                             "/api/v5/account/positions", "/api/v5/trade/orders-history",
                             "/api/v5/trade/orders-algo-history", "/api/v5/account/balance",
                             "/api/v5/trade/fills", "/api/v5/account/positions-history"}) {
      okx.answerSigned("GET", QString::fromLatin1(path), {HttpAnswer::json(R"({"code":"0","msg":"","data":[]})")});
    }
  }
  void TearDown() override {
    QStringList texts;
    for (const OrderResult& result : results) {
      texts << result.message.value_or(QString());
      if (result.raw) texts << json::writeText(*result.raw);
    }
    expectNoSecretIn(texts);
    for (const QString& text : texts + printed.lines()) EXPECT_FALSE(text.contains(QLatin1String("signature")));
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    // Sockets are closed while the adapters still exist, and the adapters are released before the
    // base class tears down.
    run(sockets->closeAll());
    futuresAdapter.reset();
    spotAdapter.reset();
    OkxAccountTest::TearDown();
  }

  OrderAccount orderAccount() const { return {QStringLiteral("OKX"), key, secret, pass, kOkxMoveAccount}; }
  // The swap trade socket logged in and subscribed, as after an order.
  void warmSwapSocket() {
    run(futuresAdapter->warmupConnection(orderAccount(), OrderMarketType::futures));
    // Readiness is polled because the warmup call returning is not taken as proof of a login. A
    // failed ASSERT here leaves only this helper, and the test body carries on.
    ASSERT_TRUE(pumpUntil([&] {
      return futuresAdapter->isTradeSocketReady(OkxFuturesAdapter::tradeSocketKey(orderAccount(), OrderMarketType::futures));
    }));
  }

  // An order put straight into the book; its id.
  QString placeOnBook(Kind kind, QJsonObject args) {
    // The order bypasses the adapters, so trade.ops() afterwards lists only what the move itself
    // sent.
    const OkxBookAnswer placed = trade.book().place(kKey, std::move(args), kind, okx.serverTime());
    EXPECT_TRUE(placed.ok()) << placed.sMsg.toStdString();
    // Algo orders are known by algoId, plain ones by ordId. When no order came back the EXPECT
    // above does not stop the helper, which then returns an empty id.
    return placed.order ? placed.order->value(kind == Kind::algo ? "algoId" : "ordId").toString() : QString();
  }
  // A listed row written into the order service's list, as a refresh would.
  Value list(bool futures, std::initializer_list<std::pair<QString, Value>> fields, Value legs = Value()) {
    Value row = Value::object({{QStringLiteral("accountKey"), kOkxMoveAccount}, {QStringLiteral("platform"), QStringLiteral("OKX")}});
    for (const auto& [name, value] : fields) row.insert(name, value);
    if (!legs.isNull()) row.insert(QStringLiteral("attachAlgoOrds"), legs);
    ObservableList<Value>& target = futures ? orders->futuresOpenOrders : orders->spotOpenOrders;
    // The account's present rows are read first and written back with the new one, since a test
    // may list several orders in turn.
    ValueList rows = OrderService::currentAccountOrders(target, kOkxMoveAccount);
    rows.push_back(row);
    orders->writeAccountRowsAsTheyAre(target, kOkxMoveAccount, rows);
    return row;
  }
  // Cancelled orders are found too, which lets a test read the state "canceled", while live()
  // counts only working ones.
  std::optional<QJsonObject> onBook(Kind kind, const QString& id) const {
    return trade.book().find(kKey, kind, id, {});
  }
  int live(Kind kind = Kind::order) const { return int(trade.book().live(kKey, kind).size()); }
  int liveAll() const { return live(Kind::order) + live(Kind::algo); }
  // Listed rows of an id (order or algo).
  QList<Value> listed(bool futures, const QString& id) const {
    QList<Value> out;
    for (const Value& row : (futures ? orders->futuresOpenOrders : orders->spotOpenOrders).items()) {
      // A spot trigger row holds its id under both names; the single condition still returns it
      // once.
      if (OrderRows::firstText(row, {"orderId", "ordId"}) == id || OrderRows::firstText(row, {"algoId"}) == id)
        out << row;
    }
    return out;
  }
  int restCalls(const char* path) const {
    int n = 0;
    // The whole path must match, so counting /api/v5/trade/order leaves out order-algo calls.
    for (const OkxSignedCall& call : okx.signedCalls()) n += call.method == "POST" && call.requestPath == QLatin1String(path);
    return n;
  }

  // Teardown searches only the results stored here for secrets, so a helper that returns a result
  // has to pass it through.
  OrderResult kept(OrderResult result) {
    results.push_back(result);
    return result;
  }
  // The price goes in unrounded: after a swap move to 95.37 the list shows 95.37 while the book
  // holds 95.3.
  OrderResult moveLimit(bool futures, const Value& row, double price) {
    return kept(run(gateway.modifyLimitOrderPrice(kOkxMoveAccount, futures, TradeLineEntity::fromRaw(row), price)));
  }
  OrderResult moveTpSl(bool futures, bool isPosition, bool isTakeProfit, const Value& row, double price) {
    const TradeLineEntity entity = TradeLineEntity::fromRaw(row);
    const TradeLineResolvedTarget target =
        isPosition ? TradeLineResolvedTarget::position(entity) : TradeLineResolvedTarget::openOrder(entity);
    return kept(run(gateway.modifyTpSlPrice(futures, isTakeProfit, target, price)));
  }
  // Calls the order service directly, not the gateway. The symbol is fixed, so the row must be a
  // BTC-USDT one.
  OrderResult updateSpotTpSl(const Value& row, std::optional<double> stopLoss, std::optional<double> takeProfit) {
    return kept(run(orders->updateOkxSpotOpenOrderTpSlByAccountKey(kOkxMoveAccount, row, stopLoss,
                                                                   QStringLiteral("BTC-USDT"), takeProfit)));
  }
  static QString text(const OrderResult& result) { return result.message.value_or(QString()); }

  ScopedRegistrations modifyPathRegistrations;
  // Tests compare English message texts, such as "no longer in place", so the language is pinned.
  ScopedLocale locale{kLocaleEnUs};
  OkxTradeImitation trade{okx, account};
  std::shared_ptr<OkxFuturesAdapter> futuresAdapter;
  std::shared_ptr<OkxSpotAdapter> spotAdapter;
  OrderService* orders = nullptr;
  OrderServiceTradeLineMutationGateway gateway{OrderServiceTradeLineMutationGateway::orderServiceRoutes()};
  std::vector<OrderResult> results;
};

}  // namespace kw::test
