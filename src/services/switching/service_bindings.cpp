#include "services/switching/service_bindings.h"

#include "foundation/service_registry.h"
#include "services/accounts/account_user_ws_service.h"
#include "services/accounts/api_account_service.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service_neighbours.h"

#include <utility>

namespace kw {
namespace {

// The prices' own answer tells the market list, not the switch.
QCoro::Task<void> withoutAnswer(QCoro::Task<bool> task) { co_await std::move(task); }

// Leaves the neighbours installed by others (the home board's) as they are.
void installConfigServiceBindings() {
  ConfigServiceNeighbours neighbours = ConfigServiceNeighbourBridge::neighbours();
  neighbours.currentAccountPlatform = []() -> std::optional<Value> {
    const ApiAccountService* accounts = tryFind<ApiAccountService>();
    if (!accounts) return std::nullopt;
    const std::optional<Value> current = accounts->currentLoggedInAccount();
    if (!current) return std::nullopt;
    return current->value(ApiAccountService::kPlatform);
  };
  neighbours.marketList = []() -> const ObservableList<SymbolModel>* {
    StreamService* stream = tryFind<StreamService>();
    return stream ? &stream->marketData() : nullptr;
  };
  neighbours.loadMarketListRows = []() -> std::optional<QCoro::Task<void>> {
    StreamService* stream = tryFind<StreamService>();
    if (!stream) return std::nullopt;
    return stream->getSymbolListData();
  };
  neighbours.loadMarketListPrices = []() -> std::optional<QCoro::Task<void>> {
    StreamService* stream = tryFind<StreamService>();
    if (!stream) return std::nullopt;
    return withoutAnswer(stream->getSymbolList());
  };
  neighbours.initAccountCache = [](bool verify) -> std::optional<QCoro::Task<void>> {
    ApiAccountService* accounts = tryFind<ApiAccountService>();
    if (!accounts) return std::nullopt;
    return accounts->initAccountCache(verify);
  };
  neighbours.switchMarketModeStreams = []() -> std::optional<QCoro::Task<void>> {
    WebSocketStreamService* hub = tryFind<WebSocketStreamService>();
    if (!hub) return std::nullopt;
    hub->resetKlineSubscriptionState();
    return hub->switchMarketModeWs();
  };
  neighbours.reconnectAccountStreamsByMarketMode = []() -> std::optional<QCoro::Task<void>> {
    AccountUserWsService* streams = tryFind<AccountUserWsService>();
    if (!streams) return std::nullopt;
    return streams->reconnectAllSessionsByMarketMode();
  };
  ConfigServiceNeighbourBridge::install(std::move(neighbours));
}

}  // namespace

void installServiceBindings() {
  installConfigServiceBindings();
  WebSocketStreamService::installPositionPriceSink([](const QString& symbol, double price, const QString& exchange) {
    if (OrderService* orders = tryFind<OrderService>()) orders->updatePositionPrice(symbol, price, exchange);
  });
}

}  // namespace kw
