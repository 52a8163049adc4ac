#include "exchanges/bybit/user_streams/bybit_trade_socket.h"

#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/signing/bybit_signing.h"
#include "exchanges/bybit/signing/bybit_ws_auth.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"

#include <exception>

namespace kw::bybit {

namespace {

using value_readers::valueText;

const QString kPlatform = QStringLiteral("ByBit");

QString trimmedText(const Value* value) { return value && !value->isNull() ? valueText(*value).trimmed() : QString(); }

}  // namespace

QString tradeWsUrl(OrderMarketType marketType) {
  const QString key =
      marketType == OrderMarketType::spot ? QStringLiteral("spot_order_ws") : QStringLiteral("futures_order_ws");
  try {
    const QString url = TradePlatform::getPlatformValue(key, kPlatform).trimmed();
    if (!url.isEmpty()) return url;
  } catch (...) {
    // The table has no order socket for Bybit: the built-in one serves.
  }
  return kTradeWsUrl;
}

QString tradeSocketKey(const OrderAccount& account, OrderMarketType marketType) {
  return QStringLiteral("order_ws_") + kPlatform + u'_' + name(marketType) + u'_' + OrderWsSession::accountPart(account);
}

OrderRequest buildWarmupRequest(OrderMarketType marketType) {
  OrderRequest request;
  request.platform = kPlatform;
  request.symbol = QStringLiteral("BTCUSDT");
  request.marketType = marketType;
  request.side = OrderSide::buy;
  request.type = OrderTypeKind::market;
  request.quantity = 1;
  request.quantityUnit = OrderQuantityUnit::base;
  return request;
}

std::optional<QString> tradeReplyId(const Value& frame) {
  if (!frame.isMap()) return std::nullopt;
  QString id = trimmedText(frame.find(QStringLiteral("reqId")));
  if (id.isEmpty()) id = trimmedText(frame.find(QStringLiteral("id")));
  return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

bool isTradeReplySuccess(const Value& reply) {
  if (!reply.isMap()) return false;
  const Value* code = reply.find(QStringLiteral("retCode"));
  if (!code) return false;
  if (code->isNumber()) return code->toDouble() == 0;
  return code->isString() && code->stringRef().trimmed() == QLatin1String("0");
}

QString tradeReplyMessage(const Value& reply) {
  if (!reply.isMap()) return {};
  for (const char* key : {"retMsg", "msg", "message"}) {
    const Value* found = reply.find(literalKey(key));
    if (found && !found->isNull()) return valueText(*found);
  }
  return {};
}

bool refusesTradeOperation(const Value& reply) {
  return reply.isMap() && trimmedText(reply.find(QStringLiteral("retCode"))) == u"10404";
}

Value buildTradeFrame(const QString& op, const QString& requestId, Value args, qint64 nowMs) {
  return Value::object(
      {{QStringLiteral("reqId"), requestId},
       {QStringLiteral("op"), op},
       {QStringLiteral("header"), Value::object({{QStringLiteral("X-BAPI-TIMESTAMP"), QString::number(nowMs)},
                                                 {QStringLiteral("X-BAPI-RECV-WINDOW"), kRecvWindow}})},
       {QStringLiteral("args"), ValueList{std::move(args)}}});
}

BybitTradeSocket::BybitTradeSocket(WebSocketService& ws, QString label)
    : ws_(ws), label_(std::move(label)), session_(ws, {.replyId = tradeReplyId}) {}

BybitTradeSocket::~BybitTradeSocket() = default;

QCoro::Task<bool> BybitTradeSocket::logIn(QString key, OrderAccount account) {
  const LifetimeGuard guard = lifetime_.guard();
  ++loginsSent_;
  // The frame carries the key in clear: it goes to the socket and nowhere
  // else; the lines below name the socket key only.
  const QString frame = buildWsAuthFrame(account.apiKey, account.apiSecret, clock().nowMs());
  std::optional<Value> answer;
  try {
    auto exchanging = exchangeWsAuth(ws_, key, frame);
    answer = co_await std::move(exchanging);
  } catch (...) {
    debugPrint(QStringLiteral("[Bybit][") + label_ + QStringLiteral("][trade-ws][auth] error wsKey=") + key + u' ' +
               describeException(std::current_exception()));
    co_return false;
  }
  if (!guard) co_return false;
  const bool ok = answer && isWsAuthSuccess(*answer);
  if (!ok) {
    debugPrint(QStringLiteral("[Bybit][") + label_ + QStringLiteral("][trade-ws][auth] refused wsKey=") + key +
               QStringLiteral(" answer=") + (answer ? json::writeText(*answer) : QStringLiteral("none")));
  }
  co_return ok;
}

QCoro::Task<QString> BybitTradeSocket::open(OrderAccount account, OrderMarketType marketType) {
  const QString key = tradeSocketKey(account, marketType);
  const QString url = tradeWsUrl(marketType);
  const LifetimeGuard guard = lifetime_.guard();
  OrderWsSession::Login login;
  login.login = [this, guard, key, account]() -> QCoro::Task<bool> {
    if (!guard) co_return false;
    co_return co_await logIn(key, account);
  };
  try {
    auto opening = session_.open(key, url, WebSocketConnectOptions{}, std::move(login));
    co_await std::move(opening);
  } catch (...) {
    debugPrint(QStringLiteral("[Bybit][") + label_ + QStringLiteral("][trade-ws] connect failed wsKey=") + key + u' ' +
               describeException(std::current_exception()));
  }
  co_return key;
}

QCoro::Task<bool> BybitTradeSocket::ensureReady(OrderAccount account, OrderMarketType marketType) {
  const QString key = tradeSocketKey(account, marketType);
  if (session_.isReady(key)) co_return true;
  const LifetimeGuard guard = lifetime_.guard();
  // An open socket whose login lapsed logs in again; a closed one connects.
  if (ws_.isConnected(key)) {
    auto logging = session_.ensureLoggedIn(key);
    if (co_await std::move(logging)) co_return true;
    if (!guard) co_return false;
  }
  auto opening = open(std::move(account), marketType);
  co_await std::move(opening);
  if (!guard) co_return false;
  co_return session_.isReady(key);
}

QCoro::Task<OrderWsSessionExchange> BybitTradeSocket::exchange(QString key, Value frame, QString requestId,
                                                               qint64 timeoutMs) {
  auto exchanging = session_.exchange(std::move(key), std::move(frame), std::move(requestId), {}, timeoutMs);
  co_return co_await std::move(exchanging);
}

}  // namespace kw::bybit
