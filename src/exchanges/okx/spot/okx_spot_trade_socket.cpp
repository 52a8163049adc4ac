// OkxSpotAdapter: the account's trade socket on "/ws/v5/private" and its
// operation frames.
#include "exchanges/okx/spot/okx_spot_adapter.h"

#include "common/utils/value_readers.h"
#include "exchanges/okx/okx_order_rest.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/okx_trade_socket.h"
#include "exchanges/okx/okx_ws_login.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/platform/order_ws_session.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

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
    debugPrint(QStringLiteral("[OKX][spot-trade-ws] 预热失败: ") + QString::fromUtf8(error.what()));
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

QCoro::Task<OkxSpotAdapter::Operation> OkxSpotAdapter::operate(OrderAccount account, QString op, Value args,
                                                               QString requestId) {
  auto readying = ensureTradeSocketReady(account);
  if (!co_await std::move(readying)) co_return Operation{failure(QStringLiteral("OKX 现货交易 WS 未就绪"))};
  const QString key = tradeSocketKey(account);
  Value frame = Value::object({{QStringLiteral("id"), requestId}, {QStringLiteral("op"), op}, {QStringLiteral("args"), args}});
  auto exchanging = session_->exchange(key, std::move(frame), requestId);
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  if (sent.delivery == OrderWsDelivery::notSent) {
    co_return Operation{failure(QStringLiteral("OKX 现货交易 WS 未建立消息流")), sent.delivery};
  }
  if (!sent.reply) {
    debugPrint(QStringLiteral("[OKX][Spot][WS][") + op + QStringLiteral("] 请求异常: ") + sent.failure);
    co_return Operation{failure(QStringLiteral("OKX 现货交易 WS 响应超时")), sent.delivery};
  }
  co_return Operation{okx::tradeOperationAnswer(*sent.reply, requestId, QStringLiteral("OKX 现货交易 WS 请求失败")),
                      sent.delivery};
}

QCoro::Task<Value> OkxSpotAdapter::sendTradeWsOperation(OrderAccount account, QString op, Value args,
                                                        QString requestId) {
  auto operating = operate(std::move(account), std::move(op), std::move(args), std::move(requestId));
  const Operation done = co_await std::move(operating);
  co_return done.result;
}

}  // namespace kw
