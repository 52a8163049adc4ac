#include "exchanges/shared/private_socket_login.h"

#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/completion.h"
#include "foundation/json_writer.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"

#include <QCoreApplication>

#include <memory>
#include <variant>

namespace kw::exchange_shared {

namespace {

struct ReplyWait {
  Completion done;
  std::optional<Value> reply;
  bool closed = false;
};

// Resumed from the event loop, not from inside the stream's own delivery.
void completeLater(const std::shared_ptr<ReplyWait>& wait) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [wait] { wait->done.complete(); }, Qt::QueuedConnection);
}

}  // namespace

QString passphraseLoginFrame(const SecretText& apiKey, const SecretText& passphrase, const QString& timestamp,
                             const QString& sign) {
  const Value arg = Value::object({{QStringLiteral("apiKey"), apiKey.reveal()},
                                   {QStringLiteral("passphrase"), passphrase.reveal()},
                                   {QStringLiteral("timestamp"), timestamp},
                                   {QStringLiteral("sign"), sign}});
  return json::writeText(
      Value::object({{QStringLiteral("op"), QStringLiteral("login")}, {QStringLiteral("args"), ValueList{arg}}}));
}

QCoro::Task<WsReplyOutcome> sendAndAwaitReply(WebSocketService& sockets, QString wsKey, Value frame,
                                              std::function<bool(const Value&)> isReply, qint64 waitMs,
                                              WsFrameDecoder decode) {
  if (!decode) decode = &decodeWsPayload;
  WsReplyOutcome outcome;
  const std::shared_ptr<WebSocketFrameStream> stream = sockets.stream(wsKey);
  if (!stream) {
    outcome.noStream = true;
    co_return outcome;
  }
  auto wait = std::make_shared<ReplyWait>();
  Lifetime listening;
  stream->listen(WebSocketFrameStream::Listener{[wait, isReply, decode](const WebSocketFrame& raw) {
                                                  if (wait->reply || wait->done.isDone()) return;
                                                  const WsPayload payload = decode(raw);
                                                  const Value* message = std::get_if<Value>(&payload);
                                                  if (!message || !isReply(*message)) return;
                                                  wait->reply = *message;
                                                  completeLater(wait);
                                                },
                                                [](std::exception_ptr) {},
                                                [wait] {
                                                  wait->closed = true;
                                                  completeLater(wait);
                                                }},
                 listening);
  TimerHandle deadline = scheduler().singleShot(waitMs, [wait] { wait->done.complete(); });
  auto sending = sockets.send(wsKey, frame);
  co_await std::move(sending);
  co_await wait->done.wait();
  deadline.cancel();
  listening.release();
  outcome.reply = wait->reply;
  outcome.closed = wait->closed && !wait->reply;
  co_return outcome;
}

}  // namespace kw::exchange_shared
