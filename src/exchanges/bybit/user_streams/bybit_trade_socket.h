#pragma once

#include "common/models/order_models.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/platform/order_ws_session.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {
class WebSocketService;
}

// Bybit's trade socket "/v5/trade", for the futures and the spot order
// adapters alike: its key, its address, its login and one operation sent
// and answered by "reqId". Each adapter holds its own BybitTradeSocket, so
// each keeps its own login flags; their keys differ by market, so a spot
// and a futures socket never replace each other.
namespace kw::bybit {

inline const QString kTradeWsPath = QStringLiteral("/v5/trade");
// The built-in address, used when the exchange table has no order socket.
inline const QString kTradeWsUrl = QStringLiteral("wss://stream.bybit.com/v5/trade");
inline constexpr qint64 kTradeReplyTimeoutMs = OrderWsSession::kReplyTimeoutMs;

// The exchange table's "futures_order_ws" (or "spot_order_ws") of ByBit,
// overridable through the table's environment; else kTradeWsUrl.
QString tradeWsUrl(OrderMarketType marketType);

// "order_ws_ByBit_" + market name + "_" + OrderWsSession::accountPart: one
// socket per account and market, never holding the API key.
QString tradeSocketKey(const OrderAccount& account, OrderMarketType marketType);

// The placeholder request a warm-up keys its socket by: ByBit, BTCUSDT, the
// market, a market buy of 1 in base units.
OrderRequest buildWarmupRequest(OrderMarketType marketType);

// The id a reply echoes: "reqId", else "id", trimmed; none when blank.
std::optional<QString> tradeReplyId(const Value& frame);
// "retCode" the number 0 or the text "0" (trimmed).
bool isTradeReplySuccess(const Value& reply);
// "retMsg", else "msg", else "message", as text; empty when none.
QString tradeReplyMessage(const Value& reply);
// Bybit's answer that the socket does not take the operation (10404, "op
// type is not found"): the order never reached the matching engine.
bool refusesTradeOperation(const Value& reply);

// {"reqId", "op", "header": {"X-BAPI-TIMESTAMP": nowMs, "X-BAPI-RECV-WINDOW":
// "5000"}, "args": [args]}.
Value buildTradeFrame(const QString& op, const QString& requestId, Value args, qint64 nowMs);

// The trade sockets of one adapter over the socket service. A socket is
// opened on demand (or by a warm-up), logged in after every connection
// with the one Bybit login rule (bybit_ws_auth.h; concurrent callers share
// one login), and an operation goes only on a connected, logged-in socket,
// its reply awaited by request id.
class BybitTradeSocket {
 public:
  // The label names the adapter in diagnostics ("Futures", "Spot").
  BybitTradeSocket(WebSocketService& ws, QString label);
  ~BybitTradeSocket();
  BybitTradeSocket(const BybitTradeSocket&) = delete;
  BybitTradeSocket& operator=(const BybitTradeSocket&) = delete;

  // Connects the account's socket of the market unless it is open and logs
  // it in; the key. Never throws; a failure is logged and leaves the socket
  // not ready.
  QCoro::Task<QString> open(OrderAccount account, OrderMarketType marketType);
  // Ready already, else open(); whether the socket is ready now.
  QCoro::Task<bool> ensureReady(OrderAccount account, OrderMarketType marketType);
  bool isReady(const QString& key) const { return session_.isReady(key); }
  // The frame sent on a ready key, its reply awaited (OrderWsSession::
  // exchange): notSent when the frame did not leave, sentUnanswered when
  // no reply came, answered with the reply. Frames without an id answer
  // nothing. Never throws.
  QCoro::Task<OrderWsSessionExchange> exchange(QString key, Value frame, QString requestId,
                                               qint64 timeoutMs = kTradeReplyTimeoutMs);
  // How many login frames this socket set has sent.
  int loginsSent() const { return loginsSent_; }

 private:
  QCoro::Task<bool> logIn(QString key, OrderAccount account);

  WebSocketService& ws_;
  QString label_;
  OrderWsSession session_;
  int loginsSent_ = 0;
  Lifetime lifetime_;
};

}  // namespace kw::bybit
