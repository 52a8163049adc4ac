#pragma once

// Moves of HTX swap orders end to end: the trade-line gateway with the order
// service's routes, the real order service, the HTX swap adapter and service,
// and the loopback HTX imitation with its swap book (BTC-USDT, 0.001 BTC a
// contract, tick 0.1). Nothing printed, and no result, carries the key, the
// secret or a signature.
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/htx/futures/htx_futures_adapter.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/json_reader.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/scoped_registrations.h"
#include "services/transport/web_socket_service.h"
#include "support/event_turns.h"
#include "support/htx/htx_imitation_orders.h"
#include "support/htx/htx_signed_test.h"
#include "support/scoped_locale.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace kw::test {

class HtxMoveTest : public HtxSignedTest {
 protected:
  static inline const QString kAccount = QStringLiteral("id:7");

  void SetUp() override {
    HtxSignedTest::SetUp();
    modifyPathRegistrations.installModifyPathsOf({HtxService::platformRegistration()});
    ServiceRegistry::instance().put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    htx = &ServiceRegistry::instance().put(std::make_unique<HtxService>());
    service = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    service->onInit();
    service->registerAdapter(std::make_shared<HtxFuturesAdapter>(), OrderMarketType::futures);
    book.setAccount(kKey, {.uid = 7, .permission = "readOnly,trade"});
    putHtxAccount();
    UtilityServiceReaders readers = UtilityServiceBridge::readers();
    readers.tradePlatformService = [this](const QString& exchange) -> TradePlatformService* {
      return exchange == QLatin1String("HTX") ? htx : nullptr;
    };
    UtilityServiceBridge::install(readers);
    config->futuresSymbolCatalog().assign({json::parseText(QStringLiteral(
        R"({"platform":"HTX","symbol":"BTC-USDT","mode":"USDT","extra":{"contract_size":0.001,"price_tick":0.1}})")).value});
  }
  void TearDown() override {
    expectNoSecret(printed.joined());
    htx->onClose();
    service->onClose();
    AppConstants::apiAccount().assign({});
    UtilityServiceBridge::reset();
    HtxSignedTest::TearDown();
  }

  static void expectNoSecret(const QString& text) {
    EXPECT_FALSE(text.contains(QLatin1String(kKey)));
    EXPECT_FALSE(text.contains(QLatin1String(kSecret)));
    EXPECT_FALSE(text.contains(u"Signature", Qt::CaseInsensitive));
  }
  static OrderResult checked(OrderResult result) {
    expectNoSecret(result.message.value_or(QString()));
    if (result.raw) expectNoSecret(OrderRows::text(*result.raw));
    return result;
  }
  static OrderAccount account() {
    return {.platform = "HTX", .apiKey = SecretText(kKey), .apiSecret = SecretText(kSecret), .accountKey = kAccount};
  }

  // An order put straight into the book (kind "normal", "trigger" or
  // "tpsl"), as HTX's own fields; its order id.
  qint64 place(const char* kind, const char* data) {
    const qint64 id = book.addSwapOrder(kKey, QString::fromLatin1(kind), QJsonDocument::fromJson(data).object());
    EXPECT_NE(id, 0) << data;
    return id;
  }
  // The open-order lists as HTX lists them, past the window in which a
  // refresh merges with recent local rows.
  void refresh() {
    time.advance(13'000);
    RefreshOptions options;
    options.bypassGlobalLimiter = true;
    options.allowEmptyOpenOrders = true;
    options.skipPositions = true;
    options.includeHistory = false;
    run(service->refreshOrdersForAccount(account(), true, options));
  }
  // Lets the refreshes a move scheduled run to their end.
  void settle() {
    settleOnManualTime(time, [] { return false; }, 250, 8, [&] { return http->requestsInFlight() > 0; });
  }
  Value rowOf(qint64 id) const {
    for (const Value& row : service->futuresOpenOrders.items())
      if (OrderRows::text(row.value(QStringLiteral("orderId"))).trimmed() == QString::number(id)) return row;
    ADD_FAILURE() << "no row of " << id;
    return Value::map();
  }
  // A position row as the HTX pulls write it, in contracts.
  Value positionRow(const char* side, double contracts, double tp, double sl) const {
    const bool isLong = QLatin1String(side) == u"LONG";
    return Value::object({{"accountKey", kAccount},
                          {"platform", "HTX"},
                          {"symbol", "BTC-USDT"},
                          {"side", isLong ? "BUY" : "SELL"},
                          {"positionSide", side},
                          {"qty", contracts},
                          {"qtyUnit", "contract"},
                          {"htxQuantityInContract", true},
                          {"htxContractSize", 0.001},
                          {"openAvgPrice", 100.0},
                          {"currentPrice", 101.0},
                          {"mode", "USDT-M"},
                          {"takeProfitPrice", tp},
                          {"stopLossPrice", sl}});
  }

  const QList<HtxImitationOrders::SwapOrder>& swapBook() const { return book.swapBook(kKey); }
  int openOnExchange() const { return book.openSwapOrders(kKey); }
  // The book's orders placed after the first `skip`, as sent.
  QList<HtxImitationOrders::SwapOrder> placedAfter(qsizetype skip) const { return swapBook().mid(skip); }
  int callsTo(const char* tail) const {
    int n = 0;
    for (const HtxSignedCall& call : imitation.signedCalls()) n += call.path.endsWith(QLatin1String(tail));
    return n;
  }

  OrderResult moveLimit(const Value& row, double price) {
    return checked(run(gateway.modifyLimitOrderPrice(kAccount, true, TradeLineEntity::fromRaw(row), price)));
  }
  OrderResult moveTpSl(bool isPosition, bool isTakeProfit, const Value& row, double price) {
    const TradeLineEntity entity = TradeLineEntity::fromRaw(row);
    const TradeLineResolvedTarget target =
        isPosition ? TradeLineResolvedTarget::position(entity) : TradeLineResolvedTarget::openOrder(entity);
    return checked(run(gateway.modifyTpSlPrice(true, isTakeProfit, target, price)));
  }

  ScopedRegistrations modifyPathRegistrations;
  ScopedLocale locale{kLocaleEnUs};
  HtxImitationOrders book{imitation};
  HtxService* htx = nullptr;
  OrderService* service = nullptr;
  OrderServiceTradeLineMutationGateway gateway{OrderServiceTradeLineMutationGateway::orderServiceRoutes()};
};

}  // namespace kw::test
