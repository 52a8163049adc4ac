#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/platform/order_ws_adapter_base.h"
#include "services/transport/web_socket_service.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kw {

// What an exchange's order socket speaks, for OrderWsSession: how a reply
// names the request it answers, and which client order ids a push names.
struct OrderWsSessionFormat {
  // The request id an operation's reply echoes; none for pushes, events
  // and frames without an id (they satisfy no waiter).
  std::function<std::optional<QString>(const Value& frame)> replyId;
  // The client order ids an order push names; empty for other frames. May
  // be left empty when the socket carries no order pushes.
  std::function<QStringList(const Value& frame)> pushedClientIds{};
  // How a frame reads (gzip-framed sockets, say); OrderWsSession::decode
  // when empty.
  std::function<Value(const WebSocketFrame& frame)> decode{};
};

// One send-and-wait on a logged-in order socket: the base's record, and
// the push that named the order's client id before any reply came.
struct OrderWsSessionExchange : OrderWsExchange {
  bool pushSeen = false;
  std::optional<Value> pushFrame{};
};

// The order socket of one set of credentials per key, logged in before any
// order goes: connects and keeps the socket (WebSocketService reconnects
// it), logs in after every connection and forgets the login when the socket
// reconnects, runs one login at a time per key (joined callers share its
// outcome), and sends an operation only on a connected, logged-in socket,
// listening before the frame leaves and taking the one reply that echoes
// the request id. The exchange's frames stay the caller's: the login and
// what follows it are callbacks, the reply's id is the format's.
//
//   OrderWsSession session(ws, {.replyId = ..., .pushedClientIds = ...});
//   co_await session.open(key, url, options, {.login = ..., .afterLogin = ...});
//   if (session.isReady(key)) {
//     OrderWsSessionExchange sent = co_await session.exchange(key, frame, id, clientId);
//     ... sent.delivery: notSent (another road may be taken), sentUnanswered
//     ... (the exchange may hold the order), answered (sent.reply)
//   }
class OrderWsSession {
 public:
  static constexpr qint64 kReplyTimeoutMs = OrderWsAdapterBase::kReplyTimeoutMs;

  // How one key logs in, and what runs after each login attempt (an
  // orders-channel subscription, say; loggedIn tells whether it held).
  struct Login {
    std::function<QCoro::Task<bool>()> login;
    std::function<QCoro::Task<void>(bool loggedIn)> afterLogin{};
  };

  OrderWsSession(WebSocketService& ws, OrderWsSessionFormat format);
  ~OrderWsSession();
  OrderWsSession(const OrderWsSession&) = delete;
  OrderWsSession& operator=(const OrderWsSession&) = delete;

  // Connects the key (an open one is kept) and installs its login, which
  // replaces the key's former one and runs after every connection: on a
  // socket that stays open a second open logs in no second time. Completes
  // after the first connection's login when the socket opened; whether the
  // key is ready then. options.onConnected is the session's own.
  QCoro::Task<bool> open(QString key, QString url, WebSocketConnectOptions options, Login login);
  // Connected and logged in on the current connection.
  bool isReady(const QString& key) const;
  // Logs the key in unless it is; a login under way is joined. False when
  // the key was never opened, is not connected or the login failed.
  QCoro::Task<bool> ensureLoggedIn(QString key);
  // Sends the frame on a ready key and waits up to timeoutMs for the reply
  // echoing requestId, or for a push naming clientId (then the wait ends
  // unanswered, pushSeen). `settles` may name frames without the id that
  // answer this exchange too (an exchange's refusal of the whole
  // operation); other frames without the id satisfy no waiter. A key that
  // is not ready sends nothing (notSent). Never throws.
  QCoro::Task<OrderWsSessionExchange> exchange(QString key, Value frame, QString requestId, QString clientId = {},
                                               qint64 timeoutMs = kReplyTimeoutMs,
                                               std::function<bool(const Value&)> settles = {});
  // Sends a frame that wants no reply (a subscription) on a connected key;
  // whether it left.
  QCoro::Task<bool> sendUnanswered(QString key, Value frame);

  // The account's part of a socket key: its trimmed account key, else
  // "key-" and a digest of the API key (never the key itself), so a socket
  // always belongs to one set of credentials.
  static QString accountPart(const OrderAccount& account);

  // Frames of the key's socket, decoded as OrderWsAdapterBase does.
  static Value decode(const WebSocketFrame& frame) { return OrderWsAdapterBase::decodeWsPayload(frame); }

 private:
  struct Flight;
  struct Key {
    Login login;
    bool authed = false;
    quint64 connection = 0;  // counts the key's connections
    std::shared_ptr<Flight> flight;
  };
  QCoro::Task<void> connected(QString key, LifetimeGuard guard);
  static QCoro::Task<void> fly(OrderWsSession* self, LifetimeGuard guard, QString key, quint64 connection,
                               std::shared_ptr<Flight> flight);

  WebSocketService& ws_;
  OrderWsSessionFormat format_;
  std::map<QString, Key> keys_;
  Lifetime lifetime_;
};

}  // namespace kw
