#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/transport/web_socket_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// What HTX's two trade sockets (swap "/linear-swap-trade", spot
// "/ws/trade") share: their addresses and signed paths, the listener that
// answers pings between requests, and one signed login with its 5 s wait.
namespace kw::htx {

// The exchange table's `tableKey` of HTX, trimmed, else fallbackUrl.
QString resolveTradeWsUrl(const QString& tableKey, const QString& fallbackUrl);
// The path an address is signed with: its own, fallbackPath when it has
// none, one trailing "/" dropped.
QString signedPathOf(const QString& url, const QString& fallbackPath);

// The ping listener of one socket's current stream.
struct TradeSocketGuard {
  std::weak_ptr<WebSocketFrameStream> stream;
  std::unique_ptr<Lifetime> listening;
};
using PingAnswer = std::function<std::optional<Value>(const Value& frame, qint64 nowMs)>;

// Listens to the key's stream (once per stream) and sends `answer`'s pong
// for each ping; nothing without a stream.
void ensureTradeSocketGuard(std::map<QString, TradeSocketGuard>& guards, const QString& key, PingAnswer answer);

// One login: the auth frame sent on the key's socket (never printed), then
// the first frame `isAnswer` takes decides by `isAccepted`; false without a
// stream, when the frame did not leave, at the stream's end, after 5 s, or
// when `alive` lapsed. A refusal prints failureTag and HTX's answer text.
struct TradeSocketLogin {
  QString key;
  Value authFrame;
  std::function<bool(const Value&)> isAnswer;
  std::function<bool(const Value&)> isAccepted;
  std::function<QString(const Value&)> describeRefusal{};
  QString failureTag{};
};
QCoro::Task<bool> logInTradeSocket(TradeSocketLogin login, LifetimeGuard alive);

}  // namespace kw::htx
