#include "exchanges/bybit/signing/bybit_ws_auth.h"

#include "common/utils/value_readers.h"
#include "exchanges/bybit/signing/bybit_signing.h"
#include "exchanges/shared/exchange_signing.h"
#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/completion.h"
#include "foundation/json_writer.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"

#include <QCoreApplication>

#include <variant>

namespace kw::bybit {

namespace {

using value_readers::valueText;

Value authFrame(ValueList args) {
  return Value::object({{QStringLiteral("op"), QStringLiteral("auth")}, {QStringLiteral("args"), std::move(args)}});
}

QString messageText(const Value& answer) {
  for (const char* key : {"retMsg", "ret_msg", "msg"}) {
    const Value* found = answer.find(literalKey(key));
    if (found && !found->isNull()) return valueText(*found);
  }
  return {};
}

bool isZeroCode(const Value* code) {
  if (!code) return false;
  if (code->isNumber()) return code->toDouble() == 0;
  return code->isString() && code->stringRef() == QLatin1String("0");
}

struct AuthWait {
  Completion done;
  std::optional<Value> answer;
};

// Resumed from the event loop, not from inside the stream's own delivery.
void completeLater(const std::shared_ptr<AuthWait>& wait) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [wait] { wait->done.complete(); }, Qt::QueuedConnection);
}

}  // namespace

QString wsAuthSignature(const QString& expires, const SecretText& apiSecret) {
  return exchange_shared::hmacSha256Hex(QStringLiteral("GET/realtime") + expires, apiSecret);
}

QString buildWsAuthFrame(const SecretText& apiKey, const SecretText& apiSecret, qint64 nowMs) {
  const QString expires = QString::number(nowMs + kWsAuthExpiresAheadMs);
  return json::writeText(authFrame({apiKey.reveal(), expires, wsAuthSignature(expires, apiSecret)}));
}

QString buildWsAuthRetryFrame(const SecretText& apiKey, const SecretText& apiSecret, qint64 nowMs) {
  const QString timestamp = QString::number(nowMs);
  return json::writeText(
      authFrame({apiKey.reveal(), timestamp, kRecvWindow, signRequest(apiKey, QString(), apiSecret, timestamp)}));
}

bool isWsAuthReply(const Value& message) {
  return message.isMap() && valueText(message.get(QStringLiteral("op"))).trimmed() == QLatin1String("auth");
}

bool isWsAuthSuccess(const Value& answer) {
  if (!answer.isMap()) return false;
  if (answer.get(QStringLiteral("success")).isBool() && answer.get(QStringLiteral("success")).toBool()) return true;
  const Value* code = answer.find(QStringLiteral("retCode"));
  if (!code || code->isNull()) code = answer.find(QStringLiteral("ret_code"));
  if (isZeroCode(code)) return true;
  return messageText(answer).toLower().contains(QLatin1String("repeat auth"));
}

bool isWsAuthParamsError(const Value& answer) {
  return answer.isMap() && messageText(answer).toLower().contains(QLatin1String("params"));
}

QCoro::Task<std::optional<Value>> exchangeWsAuth(WebSocketService& sockets, QString wsKey, QString frame,
                                                 qint64 waitMs) {
  const std::shared_ptr<WebSocketFrameStream> stream = sockets.stream(wsKey);
  if (!stream) co_return std::nullopt;
  auto wait = std::make_shared<AuthWait>();
  Lifetime listening;
  stream->listen(WebSocketFrameStream::Listener{[wait](const WebSocketFrame& raw) {
                                                  if (wait->answer || wait->done.isDone()) return;
                                                  const auto payload = exchange_shared::decodeWsPayload(raw);
                                                  const Value* message = std::get_if<Value>(&payload);
                                                  if (!message || !isWsAuthReply(*message)) return;
                                                  wait->answer = *message;
                                                  completeLater(wait);
                                                },
                                                [](std::exception_ptr) {}, [wait] { completeLater(wait); }},
                 listening);
  TimerHandle deadline = scheduler().singleShot(waitMs, [wait] { wait->done.complete(); });
  auto sending = sockets.send(wsKey, Value(frame));
  const bool sent = co_await std::move(sending);
  if (sent) co_await wait->done.wait();
  deadline.cancel();
  listening.release();
  co_return sent ? wait->answer : std::nullopt;
}

}  // namespace kw::bybit
