#pragma once

// Moves of Bitget orders end to end: the trade-line gateway with the order
// service's routes, the real order service, both Bitget adapters and
// BitGetService against the loopback Bitget imitation with its order book.
// Every diagnostic line, result and raw answer is checked for the key, the
// secret and the passphrase.
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "exchanges/bitget/spot/bitget_spot_adapter.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "support/bitget/bitget_imitation.h"
#include "support/imitation_rest_test.h"
#include "support/scoped_locale.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"
#include "services/order/modify/symbol_rules_arrived.h"
#include "services/platform/scoped_registrations.h"

#include <QJsonDocument>
#include <QNetworkProxy>

#include <memory>

namespace kw::test {

inline const QByteArray kBitgetMoveKey = "bg-move-key-5d21";
inline const QByteArray kBitgetMoveSecret = "bg-move-secret-9e04";
inline const QByteArray kBitgetMovePhrase = "bg-move-phrase-33c7";
inline const QString kBitgetMoveAccount = QStringLiteral("id:1");

// The cancel and the moves find BitGetService as start-up binds it.
inline void installBitgetServiceReader() {
  UtilityServiceReaders readers = UtilityServiceBridge::readers();
  readers.tradePlatformService = [](const QString& exchange) -> TradePlatformService* {
    return exchange.toUpper() == QLatin1String("BITGET") ? &BitGetService::to() : nullptr;
  };
  UtilityServiceBridge::install(readers);
}

// What a Bitget road's test leaves behind, undone.
inline void resetBitgetRoad() {
  AppConstants::apiAccount().clear();
  UtilityServiceBridge::reset();
  BitgetTimeSync::reset();
}

class TradeLineBitgetTest : public ImitationRestTest<BitgetImitation> {
 protected:
  static inline const QString kFuturesProduct = QStringLiteral("USDT-FUTURES");
  static inline const QString kSpotReplace = QStringLiteral("/api/v2/spot/trade/cancel-replace-order");
  static inline const QString kModify = QStringLiteral("/api/v2/mix/order/modify-order");
  static inline const QString kModifyPlan = QStringLiteral("/api/v2/mix/order/modify-plan-order");
  static inline const QString kSpotCancel = QStringLiteral("/api/v2/spot/trade/cancel-order");
  static inline const QString kSpotPlace = QStringLiteral("/api/v2/spot/trade/place-order");

  void SetUp() override {
    ImitationRestTest::SetUp();
    markSymbolRulesArrived(*config, QStringLiteral("Bitget"));
    registrations.installModifyPaths(QStringLiteral("Bitget"), BitGetService::platformRegistration().orderModifyPaths);
    BitgetTimeSync::reset();
    imitation.addKey(kBitgetMoveKey, kBitgetMoveSecret, kBitgetMovePhrase);
    ServiceRegistry::instance().put(std::make_unique<BitGetService>());
    service = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                      {QStringLiteral("platform"), QStringLiteral("Bitget")},
                                                      {QStringLiteral("apiKey"), QString::fromLatin1(kBitgetMoveKey)},
                                                      {QStringLiteral("apiSecret"), QString::fromLatin1(kBitgetMoveSecret)},
                                                      {QStringLiteral("apiPassphrase"),
                                                       QString::fromLatin1(kBitgetMovePhrase)}})});
    installBitgetServiceReader();
    service->registerAdapter(futuresAdapter, OrderMarketType::futures);
    service->registerAdapter(spotAdapter, OrderMarketType::spot);
  }
  void TearDown() override {
    expectNoSecret(printed.joined());
    resetBitgetRoad();
    ImitationRestTest::TearDown();
  }

  static void expectNoSecret(const QString& text) {
    for (const QByteArray& secret : {kBitgetMoveKey, kBitgetMoveSecret, kBitgetMovePhrase}) {
      EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret.constData();
    }
  }
  static OrderResult checked(OrderResult result) {
    expectNoSecret(result.message.value_or(QString()));
    if (result.raw) expectNoSecret(json::writeText(*result.raw));
    return result;
  }
  static QString messageOf(const OrderResult& result) { return result.message.value_or(QString()); }

  BitgetOrderBook& book() { return imitation.orders(); }
  // An order put straight into the exchange's book; its order id.
  QString rest(BitgetOrderKind kind, QJsonObject fields) {
    if (!fields.contains(QStringLiteral("symbol"))) fields.insert(QStringLiteral("symbol"), QStringLiteral("BTCUSDT"));
    return book().place(kBitgetMoveKey, kind, fields, imitation.serverTime())->orderId;
  }
  int openOnExchange(BitgetOrderKind kind) { return book().openCount(kBitgetMoveKey, kind); }
  BitgetOrder* exchangeOrder(BitgetOrderKind kind, const QString& orderId, const QString& clientOid = {}) {
    return book().find(kBitgetMoveKey, kind, orderId, clientOid);
  }
  // The JSON body of the latest verified signed request to path.
  QJsonObject lastBody(const QString& path) const {
    for (qsizetype i = imitation.signedCalls().size() - 1; i >= 0; --i) {
      const BitgetSignedCall& call = imitation.signedCalls()[i];
      if (call.path == path && call.verified) return QJsonDocument::fromJson(call.body).object();
    }
    return {};
  }
  int callsTo(const QString& path) const {
    int n = 0;
    for (const BitgetSignedCall& call : imitation.signedCalls()) n += call.path == path ? 1 : 0;
    return n;
  }

  OrderAccount account() const {
    return OrderAccount{QStringLiteral("Bitget"), SecretText(QString::fromLatin1(kBitgetMoveKey)),
                        SecretText(QString::fromLatin1(kBitgetMoveSecret)),
                        SecretText(QString::fromLatin1(kBitgetMovePhrase)), kBitgetMoveAccount};
  }
  void refresh(bool futures) {
    RefreshOptions options;
    options.bypassGlobalLimiter = true;
    options.allowEmptyOpenOrders = true;
    run(service->refreshOrdersForAccount(account(), futures, options));
  }
  // Past the window in which a refresh merges with recent rows.
  void refreshAfterMergeWindow(bool futures) {
    time.advance(13'000);
    refresh(futures);
  }
  ObservableList<Value>& openOrders(bool futures) { return futures ? service->futuresOpenOrders : service->spotOpenOrders; }
  QList<Value> rowsWhere(bool futures, const char* key, const QString& value) {
    QList<Value> out;
    for (const Value& row : openOrders(futures).items()) {
      if (OrderRows::text(row.value(QLatin1String(key))).trimmed() == value) out << row;
    }
    return out;
  }
  Value rowOf(bool futures, const QString& orderId) {
    const QList<Value> rows = rowsWhere(futures, "orderId", orderId);
    EXPECT_EQ(rows.size(), 1) << orderId.toStdString();
    return rows.isEmpty() ? Value::map() : rows.front();
  }
  static double numberOf(const Value& row, const char* key) { return OrderRows::toDouble(row.value(QLatin1String(key))); }

  OrderResult moveLimit(bool futures, const Value& row, double price) {
    return checked(run(gateway.modifyLimitOrderPrice(kBitgetMoveAccount, futures, TradeLineEntity::fromRaw(row), price)));
  }
  OrderResult moveTpSl(bool futures, bool isTakeProfit, const Value& row, double price) {
    return checked(run(gateway.modifyTpSlPrice(futures, isTakeProfit,
                                               TradeLineResolvedTarget::openOrder(TradeLineEntity::fromRaw(row)), price)));
  }

  ScopedLocale locale{kLocaleEnUs};
  ScopedRegistrations registrations;
  OrderService* service = nullptr;
  OrderServiceTradeLineMutationGateway gateway{OrderServiceTradeLineMutationGateway::orderServiceRoutes()};
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  // Futures: price step 0.1, size step 0.001. Spot: price place 2, size place 4.
  std::shared_ptr<BitgetFuturesAdapter> futuresAdapter = std::make_shared<BitgetFuturesAdapter>(
      ws, [](const QString&, const QString&) {
        return std::optional<Value>(json::parseText(QStringLiteral(
            R"({"extra":{"sizeMultiplier":"0.001","volumePlace":"3","minTradeNum":"0.001","priceStep":"0.1","pricePlace":"1"}})")).value);
      });
  std::shared_ptr<BitgetSpotAdapter> spotAdapter = std::make_shared<BitgetSpotAdapter>([](const QString&) {
    return std::optional<Value>(json::parseText(QStringLiteral(R"({"extra":{"volumePlace":"4","pricePlace":"2"}})")).value);
  });
};

}  // namespace kw::test
