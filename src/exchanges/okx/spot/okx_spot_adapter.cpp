// OkxSpotAdapter: construction, the instrument meta and the take-profit/
// stop-loss amends over REST.
#include "exchanges/okx/spot/okx_spot_adapter.h"

#include "common/utils/value_readers.h"
#include "exchanges/okx/signing/okx_ws_login.h"
#include "exchanges/okx/user_streams/okx_trade_socket.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/platform/order_ws_session.h"
#include "services/platform/user_stream_order_port.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

OkxSpotAdapter::RowLookup catalogLookup() {
  return [](const QString& instId) -> std::optional<Value> {
    const ConfigService* config = tryFind<ConfigService>();
    if (!config) return std::nullopt;
    return config->findSymbolCatalogItem(false, QStringLiteral("OKX"), instId);
  };
}

}  // namespace

OkxSpotAdapter::OkxSpotAdapter(WebSocketService* ws, RowLookup lookup) : ws_(ws), lookup_(std::move(lookup)) {
  if (!ws_) return;
  session_ = std::make_unique<OrderWsSession>(
      // Only a reply echoing its operation's id answers it: id-less frames
      // (errors included) satisfy no waiter.
      *ws_, OrderWsSessionFormat{.replyId = okx::tradeReplyId});
  login_ = std::make_unique<okx::OkxWsLogin>(*ws_);
}

OkxSpotAdapter::~OkxSpotAdapter() = default;

std::shared_ptr<OkxSpotAdapter> OkxSpotAdapter::create() {
  WebSocketService* ws = tryFind<WebSocketService>();
  if (!ws) return nullptr;
  return std::make_shared<OkxSpotAdapter>(ws, catalogLookup());
}

std::shared_ptr<OkxSpotAdapter> OkxSpotAdapter::resolveShared() {
  if (UserStreamOrderPort* orders = UserStreamOrderPort::installed()) {
    if (auto held = std::dynamic_pointer_cast<OkxSpotAdapter>(
            orders->registeredAdapter(QStringLiteral("OKX"), OrderMarketType::spot))) {
      return held;
    }
  }
  // The REST roads read only the meta and the signing: a fresh adapter
  // answers them the same.
  return std::make_shared<OkxSpotAdapter>(tryFind<WebSocketService>(), catalogLookup());
}

std::optional<okx::OkxSpotSymbolMeta> OkxSpotAdapter::symbolMeta(const QString& instId) {
  const QString key = QStringLiteral("spot::") + instId;
  if (auto held = metaCache_.constFind(key); held != metaCache_.constEnd()) return *held;
  const std::optional<Value> row = lookup_ ? lookup_(instId) : std::nullopt;
  if (!row) {
    debugPrint(QStringLiteral("[OKX][Spot] no precision in the symbol catalog: ") + instId);
    return std::nullopt;
  }
  const okx::OkxSpotSymbolMeta meta = okx::readSpotSymbolMeta(*row);
  metaCache_.insert(key, meta);
  return meta;
}

QCoro::Task<Value> OkxSpotAdapter::amendAttachedTpSlOrderByRest(OrderAccount account, okx::OkxTpSlAmend amend) {
  const std::optional<okx::OkxSpotSymbolMeta> meta = symbolMeta(okx::normalizeSpotInstId(amend.symbol));
  auto amending = okx::amendSpotAttachedTpSlByRest(std::move(account), std::move(amend), meta ? meta->tickSize : 0);
  co_return co_await std::move(amending);
}

QCoro::Task<Value> OkxSpotAdapter::amendAlgoTpSlOrderByRest(OrderAccount account, okx::OkxTpSlAmend amend) {
  const std::optional<okx::OkxSpotSymbolMeta> meta = symbolMeta(okx::normalizeSpotInstId(amend.symbol));
  auto amending = okx::amendSpotAlgoTpSlByRest(std::move(account), std::move(amend), meta ? meta->tickSize : 0);
  co_return co_await std::move(amending);
}

namespace okx {

std::shared_ptr<OrderPlatformAdapter> makeOkxSpotAdapter() { return OkxSpotAdapter::create(); }

}  // namespace okx

}  // namespace kw
