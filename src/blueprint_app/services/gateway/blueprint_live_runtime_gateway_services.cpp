#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway_services.h"

#include "services/platform/trade_platform_service.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "common/utils/trade_platform.h"
#include "common/values/app_constants.h"
#include "foundation/service_registry.h"

namespace kw {

bool BlueprintLiveRuntimeGatewayServices::hasSettings() const { return tryFind<ConfigService>() != nullptr; }

std::optional<bool> BlueprintLiveRuntimeGatewayServices::autoTradingEnabled() const {
  if (auto* config = tryFind<ConfigService>()) return config->autoTradingEnabled().current();
  return std::nullopt;
}

std::optional<QString> BlueprintLiveRuntimeGatewayServices::marketMode() const {
  if (auto* config = tryFind<ConfigService>()) return config->marketMode().current();
  return std::nullopt;
}

std::optional<QString> BlueprintLiveRuntimeGatewayServices::defaultInterval() const {
  if (auto* config = tryFind<ConfigService>()) return config->defaultInterval().current();
  return std::nullopt;
}

std::optional<QString> BlueprintLiveRuntimeGatewayServices::defaultDataSource() const {
  if (auto* config = tryFind<ConfigService>()) return config->defaultDataSource().current();
  return std::nullopt;
}

std::optional<Value> BlueprintLiveRuntimeGatewayServices::findFuturesSymbolCatalogItem(const QString& platform,
                                                                                       const QString& symbol,
                                                                                       const QString& mode) const {
  if (auto* config = tryFind<ConfigService>()) return config->findSymbolCatalogItem(true, platform, symbol, mode);
  return std::nullopt;
}

ValueList BlueprintLiveRuntimeGatewayServices::accounts() const { return AppConstants::apiAccount().items(); }

std::optional<std::vector<SymbolModel>> BlueprintLiveRuntimeGatewayServices::marketRows() const {
  if (auto* stream = tryFind<StreamService>()) return stream->marketData().items();
  return std::nullopt;
}

std::optional<double> BlueprintLiveRuntimeGatewayServices::lastKlineClose(const QString& symbol) const {
  if (auto* hub = tryFind<WebSocketStreamService>()) return hub->getLastKlineClose(symbol);
  return std::nullopt;
}

QCoro::Task<std::vector<KLineEntity>> BlueprintLiveRuntimeGatewayServices::fetchKline(QString symbol, QString interval,
                                                                                       int limit, QString mode,
                                                                                       QString marketType) const {
  TradePlatformService& service = TradePlatform::getTradePlatformService();
  auto task = service.fetchKline(std::move(symbol), std::move(interval), limit, std::move(mode), std::move(marketType));
  co_return co_await std::move(task);
}

bool BlueprintLiveRuntimeGatewayServices::hasOrderService() const { return tryFind<OrderService>() != nullptr; }

ValueList BlueprintLiveRuntimeGatewayServices::futuresPositions() const {
  if (auto* orders = tryFind<OrderService>()) return orders->futuresPositions.items();
  return {};
}

ValueList BlueprintLiveRuntimeGatewayServices::spotOpenOrders() const {
  if (auto* orders = tryFind<OrderService>()) return orders->spotOpenOrders.items();
  return {};
}

ValueList BlueprintLiveRuntimeGatewayServices::futuresOpenOrders() const {
  if (auto* orders = tryFind<OrderService>()) return orders->futuresOpenOrders.items();
  return {};
}

QCoro::Task<OrderResult> BlueprintLiveRuntimeGatewayServices::submitOrder(QString accountKey,
                                                                         OrderRequest request) const {
  auto task = OrderService::to().submitOrderByAccountKey(std::move(accountKey), std::move(request));
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> BlueprintLiveRuntimeGatewayServices::cancelSpotOrder(QString accountKey, Value order) const {
  auto task = OrderService::to().cancelSpotOrderByAccountKey(std::move(accountKey), std::move(order));
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> BlueprintLiveRuntimeGatewayServices::cancelFuturesOrder(QString accountKey,
                                                                                Value order) const {
  auto task = OrderService::to().cancelFuturesOrderByAccountKey(std::move(accountKey), std::move(order));
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> BlueprintLiveRuntimeGatewayServices::closeFuturesPosition(
    QString accountKey, OrderService::FuturesPositionClose close) const {
  auto task = OrderService::to().closeFuturesPositionByAccountKey(std::move(accountKey), std::move(close));
  co_return co_await std::move(task);
}

QCoro::Task<OrderResult> BlueprintLiveRuntimeGatewayServices::updateFuturesPositionTpSl(
    QString accountKey, Value position, QString positionSide, std::optional<double> stopLossPrice, QString symbol,
    std::optional<double> takeProfitPrice) const {
  auto task = OrderService::to().updateFuturesPositionTpSlByAccountKey(
      std::move(accountKey), std::move(position), std::move(positionSide), stopLossPrice, std::move(symbol),
      takeProfitPrice);
  co_return co_await std::move(task);
}

void BlueprintLiveRuntimeGatewayServices::markRecentFuturesPositionClose(const QString& accountKey,
                                                                         const QString& positionSide,
                                                                         const QString& side,
                                                                         const QString& symbol) const {
  if (auto* orders = tryFind<OrderService>())
    orders->markRecentFuturesPositionClose(accountKey, positionSide, side, symbol);
}

void BlueprintLiveRuntimeGatewayServices::removeFuturesPositions(const std::function<bool(const Value&)>& drop) const {
  auto* orders = tryFind<OrderService>();
  if (!orders) return;
  ValueList kept;
  for (const Value& row : orders->futuresPositions.items())
    if (!drop(row)) kept.push_back(row);
  if (kept.size() != orders->futuresPositions.size()) orders->futuresPositions.assign(std::move(kept));
}

bool BlueprintLiveRuntimeGatewayServices::hasDatabase() const { return tryFind<DatabaseService>() != nullptr; }

QCoro::Task<void> BlueprintLiveRuntimeGatewayServices::upsertLiveOrder(BlueprintLiveOrderWrite order) const {
  auto* database = tryFind<DatabaseService>();
  if (!database) co_return;
  auto task = database->upsertBlueprintLiveOrder(std::move(order));
  co_await std::move(task);
}

QCoro::Task<std::optional<Value>> BlueprintLiveRuntimeGatewayServices::findLiveOrderIdentity(
    BlueprintLiveOrderLookup lookup) const {
  auto* database = tryFind<DatabaseService>();
  if (!database) co_return std::nullopt;
  auto task = database->findBlueprintLiveOrderIdentity(std::move(lookup));
  co_return co_await std::move(task);
}

QString BlueprintLiveRuntimeGatewayServices::okxRestBase() const {
  return TradePlatform::getPlatformValue(QStringLiteral("spot_http"), QStringLiteral("OKX"));
}

QCoro::Task<GatewayHttpAnswer> BlueprintLiveRuntimeGatewayServices::httpGet(QString url, Value query) const {
  auto task = HttpService::to().get<Value>(std::move(url), Value(), std::move(query));
  const auto response = co_await std::move(task);
  co_return GatewayHttpAnswer{response.statusCode, response.data.value_or(Value())};
}

}  // namespace kw
