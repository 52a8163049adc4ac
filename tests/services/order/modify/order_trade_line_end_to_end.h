#pragma once

// Moves of Binance orders end to end: the trade-line gateway with the order
// service's routes, the real order service, both Binance adapters and the
// loopback Binance imitation with its order desk. Every diagnostic line,
// result and raw answer is checked for the key, the secret and a signature.
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_account_test_support.h"
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "foundation/diagnostics.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/scoped_registrations.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"
#include "support/scoped_locale.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>

#include <memory>
#include <optional>

namespace kw::test {

inline const QByteArray kMoveKey = "move-e2e-key-7f31";
inline const QByteArray kMoveSecret = "move-e2e-secret-c09a";
inline const QString kMoveAccount = QStringLiteral("id:1");

class TradeLineEndToEndTest : public BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    config->chartSymbols().assign({QStringLiteral("BTCUSDT")});
    config->futuresChartSymbols().assign(
        {Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}, {QStringLiteral("mode"), QStringLiteral("USDT")}})});
    // The exchange's rules have arrived: without them no move is sent.
    config->futuresSymbolCatalog().assign({catalogRow(QStringLiteral("USDT"))});
    config->spotSymbolCatalog().assign({catalogRow(QString())});
    service = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    registrations.emplace();
    registrations->installModifyPathsOf({BinanceService::platformRegistration()});
    binance.addKey(kMoveKey, kMoveSecret);
    // No leverage brackets or margin modes: the futures refresh reads none.
    binance.answerSigned("GET", QStringLiteral("/fapi/v1/symbolConfig"), {HttpAnswer::json("[]")});
    // Tick 0.1 and step 0.001 on both sides: the exchange refuses what the
    // adapters did not fit.
    for (BinanceMarket market : {BinanceMarket::Spot, BinanceMarket::UsdtFutures}) {
      binance.orders().setRules(market, QStringLiteral("BTCUSDT"), {QStringLiteral("0.001"), QStringLiteral("0.1"), {}});
    }
    socketEnv.emplace(std::vector<std::pair<const char*, QByteArray>>{
        {"KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", binance.orderSocketUrl(BinanceMarket::UsdtFutures).toString().toLatin1()},
        {"KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS", binance.orderSocketUrl(BinanceMarket::Spot).toString().toLatin1()}});
    storeBinanceAccount(kMoveKey, kMoveSecret);
    routeTradePlatformToBinance();
    service->registerAdapter(futuresAdapter, OrderMarketType::futures);
    service->registerAdapter(spotAdapter, OrderMarketType::spot);
  }
  void TearDown() override {
    const QString output = diagnostics.joined();
    expectNoSecret(output);
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    socketEnv.reset();
    registrations.reset();
    awaitSync(ws.closeAll());
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
  }

  // BTCUSDT's catalog row as the exchange's list gives it: tick 0.1, step 0.001.
  static Value catalogRow(const QString& mode) {
    return Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                          {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                          {QStringLiteral("mode"), mode},
                          {QStringLiteral("prefix"), QStringLiteral("BTC")},
                          {QStringLiteral("extra"),
                           QStringLiteral(R"({"PRICE_FILTER":{"tickSize":"0.1"},"LOT_SIZE":{"stepSize":"0.001"}})")}});
  }

  static void expectNoSecret(const QString& text) {
    EXPECT_FALSE(text.contains(QString::fromLatin1(kMoveKey)));
    EXPECT_FALSE(text.contains(QString::fromLatin1(kMoveSecret)));
    EXPECT_FALSE(text.contains(QLatin1String("signature")));
  }
  static OrderResult checked(OrderResult result) {
    expectNoSecret(result.message.value_or(QString()));
    if (result.raw) expectNoSecret(binance::valueText(*result.raw));
    return result;
  }
  static QString messageOf(const OrderResult& result) { return result.message.value_or(QString()); }

  // An order put straight into the exchange's book; its order (or algo) id.
  QString place(BinanceMarket market, const QString& action, BinanceParams params) {
    const BinanceOrderAnswer answer = binance.orders().run(market, kMoveKey, action, params, kw::clock().nowMs());
    EXPECT_TRUE(answer.ok()) << answer.body.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    return QString::number(body.value(body.contains(QStringLiteral("algoId")) ? QStringLiteral("algoId")
                                                                               : QStringLiteral("orderId"))
                               .toInteger());
  }
  QString placeFuturesLimit(const QString& clientId, const QString& price = QStringLiteral("100"),
                            const QString& quantity = QStringLiteral("1")) {
    return place(BinanceMarket::UsdtFutures, QStringLiteral("order.place"),
                 {{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "LIMIT"}, {"timeInForce", "GTC"},
                  {"quantity", quantity}, {"price", price}, {"newClientOrderId", clientId}});
  }
  QString placeSpotLimit(const QString& clientId, const QString& price = QStringLiteral("100"),
                         const QString& quantity = QStringLiteral("1")) {
    return place(BinanceMarket::Spot, QStringLiteral("order.place"),
                 {{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "LIMIT"}, {"timeInForce", "GTC"},
                  {"quantity", quantity}, {"price", price}, {"newClientOrderId", clientId}});
  }
  // A spot stop-limit: limit 95 below a trigger of 100.
  QString placeSpotStop(const QString& clientId) {
    return place(BinanceMarket::Spot, QStringLiteral("order.place"),
                 {{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", "STOP_LOSS_LIMIT"}, {"timeInForce", "GTC"},
                  {"quantity", "1"}, {"price", "95"}, {"stopPrice", "100"}, {"newClientOrderId", clientId}});
  }

  OrderAccount account() const {
    return OrderAccount{QStringLiteral("Binance"), SecretText(QString::fromLatin1(kMoveKey)),
                        SecretText(QString::fromLatin1(kMoveSecret)), {}, kMoveAccount};
  }
  void refresh(bool futures) {
    RefreshOptions options;
    options.bypassGlobalLimiter = true;
    options.allowEmptyOpenOrders = true;  // an empty book is the answer, not a gap
    run(service->refreshOrdersForAccount(account(), futures, options));
  }
  ObservableList<Value>& openOrders(bool futures) { return futures ? service->futuresOpenOrders : service->spotOpenOrders; }
  // The listed rows of one order (or algo) id.
  QList<Value> rowsOf(bool futures, const QString& id) {
    QList<Value> out;
    for (const Value& row : openOrders(futures).items()) {
      for (const char* key : {"orderId", "algoId"}) {
        if (OrderRows::text(row.value(QLatin1String(key))).trimmed() == id) {
          out << row;
          break;
        }
      }
    }
    return out;
  }
  Value rowOf(bool futures, const QString& id) {
    const QList<Value> rows = rowsOf(futures, id);
    EXPECT_EQ(rows.size(), 1) << id.toStdString();
    return rows.isEmpty() ? Value::map() : rows.front();
  }
  static double priceOf(const Value& row, const char* key = "price") {
    return OrderRows::toDouble(row.value(QLatin1String(key)));
  }
  QList<BinanceOrder> openOnExchange(BinanceMarket market) const { return binance.ordersOf(market, kMoveKey, true); }
  std::optional<BinanceOrder> exchangeOrder(BinanceMarket market, const QString& id) const {
    for (const BinanceOrder& order : binance.ordersOf(market, kMoveKey)) {
      if (QString::number(order.orderId) == id) return order;
    }
    return std::nullopt;
  }
  // Signed calls of one road: "WS" with a socket method, else an HTTP
  // method with its path.
  int callsTo(const QByteArray& method, const QString& path) const {
    int n = 0;
    for (const BinanceSignedCall& call : binance.signedCalls()) n += call.method == method && call.path == path;
    return n;
  }
  // Order-socket frames of one method, answered or refused.
  int framesOf(const QString& method) {
    int n = 0;
    for (const auto& frame : binance.sockets().received()) {
      n += QJsonDocument::fromJson(frame.data).object().value(QStringLiteral("method")).toString() == method;
    }
    return n;
  }
  // Past the window in which a refresh merges with recent rows: the lists
  // then show the exchange's book as it is.
  void refreshAfterMergeWindow(bool futures) {
    time.advance(13'000);
    refresh(futures);
  }
  int orderChangingCalls() const {
    int n = 0;
    for (const BinanceSignedCall& call : binance.signedCalls()) {
      n += call.method != "GET" && !call.path.endsWith(QLatin1String(".status"));
    }
    return n;
  }

  // Through the gateway, over loopback I/O and manual time.
  OrderResult moveLimit(bool futures, const Value& row, double price) {
    return checked(run(gateway.modifyLimitOrderPrice(kMoveAccount, futures, TradeLineEntity::fromRaw(row), price)));
  }
  OrderResult moveTpSl(bool futures, bool isPosition, bool isTakeProfit, const Value& row, double price) {
    const TradeLineEntity entity = TradeLineEntity::fromRaw(row);
    const TradeLineResolvedTarget target =
        isPosition ? TradeLineResolvedTarget::position(entity) : TradeLineResolvedTarget::openOrder(entity);
    return checked(run(gateway.modifyTpSlPrice(futures, isTakeProfit, target, price)));
  }

  ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  ConfigService* config = nullptr;
  OrderService* service = nullptr;
  OrderServiceTradeLineMutationGateway gateway{OrderServiceTradeLineMutationGateway::orderServiceRoutes()};
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  static std::optional<Value> symbolRow(const QString&) {
    return Value::object({{QStringLiteral("extra"), Value::object({{QStringLiteral("tickSize"), QStringLiteral("0.1")},
                                                                   {QStringLiteral("lotStepSize"), QStringLiteral("0.001")}})}});
  }
  std::shared_ptr<BinanceFuturesAdapter> futuresAdapter = std::make_shared<BinanceFuturesAdapter>(ws, symbolRow);
  std::shared_ptr<BinanceSpotOrderAdapter> spotAdapter = std::make_shared<BinanceSpotOrderAdapter>(ws, symbolRow);
  std::optional<ScopedEnv> socketEnv;
  std::optional<ScopedRegistrations> registrations;
};

}  // namespace kw::test
