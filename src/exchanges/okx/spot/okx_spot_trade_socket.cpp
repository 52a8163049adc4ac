// OkxSpotAdapter: the account's trade socket on "/ws/v5/private" and its
// operation frames.
#include "exchanges/okx/spot/okx_spot_adapter.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/signing/okx_ws_login.h"
#include "exchanges/okx/spot/okx_order_rest.h"
#include "exchanges/okx/user_streams/okx_trade_socket.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/platform/order_ws_session.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

QCoro::Task<void> subscribeOrders(OrderWsSession* session, QString key, bool loggedIn) {
  // OKX refuses private channels before a login: nothing to send then.
  if (!loggedIn) co_return;
  const Value frame = okx::ordersSubscription(QStringLiteral("SPOT"));
  co_await session->sendUnanswered(key, frame);
}

}  // namespace

QString OkxSpotAdapter::tradeSocketKey(const OrderAccount& account) {
  return QStringLiteral("order_ws_OKX_spot_") + OrderWsSession::accountPart(account);
}

bool OkxSpotAdapter::isTradeSocketReady(const QString& key) const { return session_ && session_->isReady(key); }

QCoro::Task<std::optional<QString>> OkxSpotAdapter::warmupConnection(OrderAccount account, OrderMarketType) {
  const QString key = tradeSocketKey(account);
  if (!session_) co_return key;
  okx::OkxWsLogin* login = login_.get();
  OrderWsSession* session = session_.get();
  OrderWsSession::Login steps{[login, key, account] {
                                return okx::logInTradeSocket(*login, key, account, QStringLiteral("spot-trade"));
                              },
                              [session, key](bool loggedIn) { return subscribeOrders(session, key, loggedIn); }};
  try {
    auto opening = session_->open(key, OkxService::resolveUserWsUrl(), okx::tradeSocketOptions(), std::move(steps));
    co_await std::move(opening);
  } catch (const std::exception& error) {
    debugPrint(QStringLiteral("[OKX][spot-trade-ws] warm-up failed: ") + QString::fromUtf8(error.what()));
  }
  co_return key;
}

QCoro::Task<bool> OkxSpotAdapter::ensureTradeSocketReady(OrderAccount account) {
  if (!session_) co_return false;
  auto warming = warmupConnection(account, OrderMarketType::spot);
  const std::optional<QString> key = co_await std::move(warming);
  auto loggingIn = session_->ensureLoggedIn(*key);
  const bool loggedIn = co_await std::move(loggingIn);
  co_return loggedIn && session_->isReady(*key);
}

QCoro::Task<exchange_shared::WriteAnswer> OkxSpotAdapter::sendOperation(OrderAccount account, QString op, Value args,
                                                                        QString requestId, CallContext context,
                                                                        std::shared_ptr<OrderWsDelivery> delivery) {
  exchange_shared::WriteAnswer unsent;
  unsent.sent = false;
  auto readying = ensureTradeSocketReady(account);
  const bool ready = co_await std::move(readying);
  if (!ready) {
    unsent.text = tr(QStringLiteral("okx_spot_trade_socket_not_ready"));
    co_return unsent;
  }
  const QString key = tradeSocketKey(account);
  Value frame = Value::object({{QStringLiteral("id"), requestId}, {QStringLiteral("op"), op}, {QStringLiteral("args"), args}});
  auto exchanging = session_->exchange(key, std::move(frame), requestId, {}, context.answerLimitMs());
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  if (delivery) *delivery = sent.delivery;
  if (sent.delivery == OrderWsDelivery::notSent) {
    unsent.text = tr(QStringLiteral("okx_spot_trade_socket_no_stream"));
    co_return unsent;
  }
  if (!sent.reply)
    debugPrint(QStringLiteral("[OKX][Spot][WS][") + op + QStringLiteral("] no reply: ") + sent.failure);
  co_return okx::socketWriteAnswer(sent);
}

}  // namespace kw
