#include "exchanges/htx/signing/htx_trade_socket_guard.h"

#include "common/utils/trade_platform.h"
#include "exchanges/htx/futures/htx_swap_trade_socket.h"
#include "foundation/async.h"
#include "foundation/completion.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"

#include <QCoreApplication>
#include <QUrl>

namespace kw::htx {

namespace {

struct AuthWait {
  Completion done;
  bool accepted = false;
};

// Resumed from the event loop, not from inside the stream's delivery.
void completeLater(const std::shared_ptr<AuthWait>& wait) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [wait] { wait->done.complete(); }, Qt::QueuedConnection);
}

QCoro::Task<void> sendQuietly(QString key, Value frame) {
  try {
    auto sending = WebSocketService::to().send(std::move(key), std::move(frame));
    co_await std::move(sending);
  } catch (...) {
    // A pong that could not leave: the next ping asks again.
  }
}

}  // namespace

QString resolveTradeWsUrl(const QString& tableKey, const QString& fallbackUrl) {
  try {
    const QString url = TradePlatform::getPlatformValue(tableKey, QStringLiteral("HTX"));
    if (!url.trimmed().isEmpty()) return url.trimmed();
  } catch (...) {
    // No entry: HTX's own address.
  }
  return fallbackUrl;
}

QString signedPathOf(const QString& url, const QString& fallbackPath) {
  QString path = QUrl(url).path();
  if (path.isEmpty()) return fallbackPath;
  if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

void ensureTradeSocketGuard(std::map<QString, TradeSocketGuard>& guards, const QString& key, PingAnswer answer) {
  const std::shared_ptr<WebSocketFrameStream> stream = WebSocketService::to().stream(key);
  if (!stream) return;
  TradeSocketGuard& guard = guards[key];
  if (guard.listening && guard.stream.lock() == stream) return;
  guard.stream = stream;
  guard.listening = std::make_unique<Lifetime>();
  stream->listen(WebSocketFrameStream::Listener{[key, answer](const WebSocketFrame& frame) {
                                                  const std::optional<Value> pong =
                                                      answer(decodeTradeFrame(frame), kw::clock().nowMs());
                                                  if (pong) spawn(sendQuietly(key, *pong));
                                                },
                                                [](std::exception_ptr) {},
                                                {}},
                 *guard.listening);
}

QCoro::Task<bool> logInTradeSocket(TradeSocketLogin login, LifetimeGuard alive) {
  const std::shared_ptr<WebSocketFrameStream> stream = WebSocketService::to().stream(login.key);
  if (!stream) co_return false;
  auto wait = std::make_shared<AuthWait>();
  // Listening before the request leaves, so its answer cannot slip past.
  Lifetime listening;
  stream->listen(WebSocketFrameStream::Listener{[wait, isAnswer = login.isAnswer, isAccepted = login.isAccepted,
                                                 describe = login.describeRefusal,
                                                 tag = login.failureTag](const WebSocketFrame& frame) {
                                                  if (wait->done.isDone()) return;
                                                  const Value answer = decodeTradeFrame(frame);
                                                  if (!isAnswer(answer)) return;
                                                  wait->accepted = isAccepted(answer);
                                                  if (!wait->accepted && describe) debugPrint(tag + describe(answer));
                                                  completeLater(wait);
                                                },
                                                [](std::exception_ptr) {}, [wait] { completeLater(wait); }},
                 listening);
  bool sent = false;
  try {
    auto sending = WebSocketService::to().send(login.key, std::move(login.authFrame));
    sent = co_await std::move(sending);
  } catch (...) {
    sent = false;
  }
  if (!sent || !alive) co_return false;
  TimerHandle timeout = scheduler().singleShot(kTradeAuthTimeoutMs, [wait] { wait->done.complete(); });
  co_await wait->done.wait();
  timeout.cancel();
  co_return alive && wait->accepted;
}

}  // namespace kw::htx
