#pragma once

// Moves of Bybit orders end to end: the trade-line gateway with the order
// service's routes, the real order service, both Bybit adapters, the Bybit
// service and the loopback Bybit imitation with its order book. Every
// printed line, result and raw answer is checked for the key, the secret
// and the login signatures.
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/bybit/futures/bybit_futures_adapter_test.h"
#include "exchanges/bybit/modify/bybit_modify_paths.h"
#include "exchanges/bybit/spot/bybit_spot_adapter.h"
#include "foundation/json_writer.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/order/modify/symbol_rules_arrived.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace kw::test {

inline const QString kBybitMoveAccount = QStringLiteral("id:1");

class BybitTradeLineTest : public BybitFuturesAdapterTest {
 protected:
  void SetUp() override {
    BybitFuturesAdapterTest::SetUp();
    // Spot: tick 0.01, step 0.0001, at least 1 USDT an order.
    config->spotSymbolCatalog().assign({Value::object(
        {{QStringLiteral("platform"), "ByBit"},
         {QStringLiteral("symbol"), "BTCUSDT"},
         {QStringLiteral("extra"),
          Value::object({{QStringLiteral("lotSizeFilter"),
                          Value::object({{QStringLiteral("basePrecision"), "0.0001"}, {QStringLiteral("minOrderAmt"), "1"}})},
                         {QStringLiteral("priceFilter"), Value::object({{QStringLiteral("tickSize"), "0.01"}})}})}})});
    markSymbolRulesArrived(*config, QStringLiteral("ByBit"));
    AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                      {QStringLiteral("platform"), QStringLiteral("ByBit")},
                                                      {QStringLiteral("apiKey"), QString::fromLatin1(kKey)},
                                                      {QStringLiteral("apiSecret"), QString::fromLatin1(kSecret)}})});
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    spotAdapter = std::make_shared<BybitSpotAdapter>(*sockets);
    orders->registerAdapter(adapter, OrderMarketType::futures);
    orders->registerAdapter(spotAdapter, OrderMarketType::spot);
  }
  void TearDown() override {
    settle([] { return false; }, 50);
    expectNoSecretIn(texts);
    spotAdapter.reset();
    AppConstants::apiAccount().clear();
    BybitFuturesAdapterTest::TearDown();
  }

  OrderResult checked(OrderResult result) {
    texts << result.message.value_or(QString()) << (result.raw ? json::writeText(*result.raw) : QString());
    return result;
  }
  static QString messageOf(const OrderResult& result) { return result.message.value_or(QString()); }

  // --- The exchange's book.
  QJsonObject placeSpot(const QString& linkId, QJsonObject fields = {}) {
    QJsonObject args{{"category", "spot"}, {"symbol", "BTCUSDT"}, {"side", "Buy"}, {"orderType", "Limit"},
                     {"qty", "0.1"},       {"price", "100"},      {"orderLinkId", linkId}};
    for (auto it = fields.begin(); it != fields.end(); ++it) args.insert(it.key(), it.value());
    const BybitTradeImitation::Placed placed = trade.place(kKey, args);
    EXPECT_EQ(placed.retCode, 0) << placed.retMsg.toStdString();
    return placed.order;
  }
  QJsonObject placeFutures(const QString& linkId, QJsonObject fields = {}) {
    QJsonObject args{{"category", "linear"}, {"symbol", "BTCUSDT"}, {"side", "Buy"}, {"orderType", "Limit"},
                     {"qty", "0.01"},        {"price", "60000"},     {"orderLinkId", linkId}};
    for (auto it = fields.begin(); it != fields.end(); ++it) args.insert(it.key(), it.value());
    const BybitTradeImitation::Placed placed = trade.place(kKey, args);
    EXPECT_EQ(placed.retCode, 0) << placed.retMsg.toStdString();
    return placed.order;
  }
  QString stateOf(const QString& linkId) const {
    const std::optional<QJsonObject> order = trade.orderByLinkId(kKey, linkId);
    return order ? order->value("orderStatus").toString() : QString();
  }
  int working(const char* category) const { return trade.workingCount(kKey, QString::fromLatin1(category)); }
  // The working orders of a category, by their link ids.
  QStringList workingLinkIds(const char* category) const {
    QStringList out;
    for (const QJsonObject& order : account.orders(kKey)) {
      const QString status = order.value("orderStatus").toString();
      const QString held = order.value("category").toString();
      if ((held.isEmpty() ? QStringLiteral("linear") : held) != QLatin1String(category)) continue;
      if (status == u"New" || status == u"PartiallyFilled" || status == u"Untriggered")
        out << order.value("orderLinkId").toString();
    }
    return out;
  }
  // The order objects of every frame of one op on the trade socket.
  QList<QJsonObject> opArgs(const char* op) const {
    QList<QJsonObject> out;
    for (const QByteArray& text : trade.opFrames()) {
      const QJsonObject frame = QJsonDocument::fromJson(text).object();
      if (frame.value("op").toString() == QLatin1String(op)) out << frame.value("args").toArray().at(0).toObject();
    }
    return out;
  }
  // The bodies of the signed POSTs to a path.
  QList<QJsonObject> restBodies(const char* path) const {
    QList<QJsonObject> out;
    for (const BybitSignedCall& call : bybit.signedCalls()) {
      if (call.method == "POST" && call.path == QLatin1String(path)) out << QJsonDocument::fromJson(call.payload).object();
    }
    return out;
  }

  // --- The order service's rows.
  static Value rowOf(const QJsonObject& order, std::initializer_list<std::pair<QString, Value>> fields = {}) {
    Value row = Value::object({{QStringLiteral("accountKey"), kBybitMoveAccount},
                               {QStringLiteral("platform"), QStringLiteral("Bybit")},
                               {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                               {QStringLiteral("orderId"), order.value("orderId").toString()},
                               {QStringLiteral("clientOrderId"), order.value("orderLinkId").toString()},
                               {QStringLiteral("side"), order.value("side").toString().toUpper()},
                               {QStringLiteral("type"), order.value("orderType").toString().toUpper()},
                               {QStringLiteral("qty"), order.value("qty").toString()},
                               {QStringLiteral("timeInForce"), QStringLiteral("GTC")}});
    if (order.contains("price")) row.insert(QStringLiteral("price"), order.value("price").toString());
    for (const auto& [key, value] : fields) row.insert(key, value);
    return row;
  }
  // The Bybit paths the order service made from the registration.
  BybitModifyPaths& paths() {
    auto* made = dynamic_cast<BybitModifyPaths*>(orders->modifyPathsOf(QStringLiteral("ByBit")));
    EXPECT_NE(made, nullptr);
    return *made;
  }
  ObservableList<Value>& list(bool futures) { return futures ? orders->futuresOpenOrders : orders->spotOpenOrders; }
  std::optional<Value> listed(bool futures, const QString& orderId) {
    for (const Value& row : list(futures).items()) {
      if (OrderRows::text(row.value(QStringLiteral("orderId"))).trimmed() == orderId) return row;
    }
    return std::nullopt;
  }
  static double number(const Value& row, const char* key) { return OrderRows::toDouble(row.value(QLatin1String(key))); }

  // --- Through the gateway and the panel's operation, over loopback I/O
  // and manual time.
  OrderResult moveLimit(bool futures, const Value& row, double price) {
    return checked(run(gateway.modifyLimitOrderPrice(kBybitMoveAccount, futures, TradeLineEntity::fromRaw(row), price)));
  }
  OrderResult moveTpSl(bool futures, bool isTakeProfit, const Value& row, double price) {
    return checked(run(gateway.modifyTpSlPrice(futures, isTakeProfit,
                                               TradeLineResolvedTarget::openOrder(TradeLineEntity::fromRaw(row)), price)));
  }
  OrderResult updateSpotTpSl(const Value& row, double stopLoss, double takeProfit, const QString& key = kBybitMoveAccount) {
    return checked(run(orders->updateBybitSpotOpenOrderTpSlByAccountKey(key, row, QStringLiteral("BTCUSDT"), stopLoss,
                                                                        takeProfit)));
  }

  OrderService* orders = nullptr;
  std::shared_ptr<BybitSpotAdapter> spotAdapter;
  OrderServiceTradeLineMutationGateway gateway{OrderServiceTradeLineMutationGateway::orderServiceRoutes()};
  QStringList texts;
};

}  // namespace kw::test
