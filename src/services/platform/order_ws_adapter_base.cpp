#include "services/platform/order_ws_adapter_base.h"

#include "common/i18n/translation.h"
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "foundation/completion.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <memory>

namespace kw {

QString OrderWsAdapterBase::buildRequestId() const {
  const quint32 random = QRandomGenerator::global()->bounded(1u << 20);
  return platform() + u'-' + QString::number(clock().nowMs()) + u'-' + QString::number(random);
}

QString OrderWsAdapterBase::buildConnectionKey(const OrderAccount& account, const OrderRequest& request) const {
  return QStringLiteral("order_ws_") + platform() + u'_' + name(request.marketType) + u'_' +
         account.accountKey.trimmed();
}

QString OrderWsAdapterBase::resolveWsUrl(OrderMarketType marketType) const {
  const QString key =
      marketType == OrderMarketType::spot ? QStringLiteral("spot_order_ws") : QStringLiteral("futures_order_ws");
  try {
    return TradePlatform::getPlatformValue(key, platform());
  } catch (...) {
    return defaultWsUrl();
  }
}

QString OrderWsAdapterBase::extractMessage(const Value& value) const {
  if (value.isNull()) return tr(QStringLiteral("unknown_error"));
  if (value.isMap() && value.contains(QStringLiteral("msg"))) return value_readers::valueText(value.value(QStringLiteral("msg")));
  return value_readers::valueText(value);
}

Value OrderWsAdapterBase::decodeWsPayload(const WebSocketFrame& frame) {
  if (const auto* text = std::get_if<QString>(&frame)) {
    json::ParseResult parsed = json::parseText(*text);
    return parsed.ok() ? parsed.value : Value(*text);
  }
  const QByteArray& bytes = std::get<QByteArray>(frame);
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(bytes);
  // Bytes that are no UTF-8 stay readable text; no reply can match them.
  if (decoder.hasError()) return Value(text);
  json::ParseResult parsed = json::parseText(text);
  return parsed.ok() ? parsed.value : Value(text);
}

QCoro::Task<OrderResult> OrderWsAdapterBase::submitOrder(OrderAccount account, OrderRequest request) {
  OrderWsAttempt attempt = co_await submitOverSocket(std::move(account), std::move(request));
  co_return std::move(attempt.result);
}

QCoro::Task<OrderWsAttempt> OrderWsAdapterBase::submitOverSocket(OrderAccount account, OrderRequest request) {
  const QString requestId = buildRequestId();
  const QString key = buildConnectionKey(account, request);
  const QString url = resolveWsUrl(request.marketType).trimmed();
  if (url.isEmpty()) {
    co_return OrderWsAttempt{
        OrderResult::fail(tr(QStringLiteral("order_ws_url_not_configured_with_market_type"),
                             {{QStringLiteral("marketType"), name(request.marketType)}}),
                          platform(), requestId),
        OrderWsDelivery::notSent};
  }
  Value frame;
  try {
    frame = buildOrderPayload(account, request, requestId);
  } catch (...) {
    const QString error = describeException(std::current_exception());
    debugPrint(u'[' + platform() + QStringLiteral("] 订单 WS 下单异常: ") + error);
    co_return OrderWsAttempt{OrderResult::fail(error, platform(), requestId), OrderWsDelivery::notSent};
  }
  OrderWsExchange exchange = co_await exchangeOverSocket(key, url, std::move(frame), requestId);
  if (!exchange.reply) {
    co_return OrderWsAttempt{OrderResult::fail(exchange.failure, platform(), requestId), exchange.delivery};
  }
  const Value& reply = *exchange.reply;
  if (isSuccess(reply)) {
    co_return OrderWsAttempt{OrderResult::ok(platform(), reply, requestId), exchange.delivery};
  }
  co_return OrderWsAttempt{OrderResult::fail(extractMessage(reply), platform(), requestId, reply), exchange.delivery};
}

QCoro::Task<OrderWsExchange> OrderWsAdapterBase::exchangeOverSocket(QString connectionKey, QString url, Value frame,
                                                                    QString requestId) {
  OrderWsExchange out;
  const QString failedLine = u'[' + platform() + QStringLiteral("] 订单 WS 下单异常: ");
  try {
    co_await ws_.connect(connectionKey, url);
  } catch (...) {
    out.failure = describeException(std::current_exception());
    debugPrint(failedLine + out.failure);
    co_return out;
  }
  const std::shared_ptr<WebSocketFrameStream> stream = ws_.stream(connectionKey);
  if (!stream) {
    out.failure = tr(QStringLiteral("order_ws_stream_not_established"));
    co_return out;
  }

  struct Wait {
    Completion done;
    std::optional<Value> reply;
    bool ended = false;
  };
  auto wait = std::make_shared<Wait>();
  // Listening before the frame leaves, so no reply can slip past.
  Lifetime listening;
  stream->listen(WebSocketFrameStream::Listener{
                     [this, wait, requestId](const WebSocketFrame& incoming) {
                       if (wait->done.isDone()) return;
                       Value decoded = decodeWsPayload(incoming);
                       const std::optional<QString> id = extractResponseId(decoded);
                       if (!id || *id != requestId) return;
                       wait->reply = std::move(decoded);
                       wait->done.complete();
                     },
                     {},
                     [wait] {
                       wait->ended = true;
                       wait->done.complete();
                     }},
                 listening);

  bool sent = false;
  try {
    sent = co_await ws_.send(connectionKey, std::move(frame));
  } catch (...) {
    out.failure = describeException(std::current_exception());
    debugPrint(failedLine + out.failure);
    co_return out;
  }
  if (!sent) {
    out.failure = tr(QStringLiteral("order_ws_frame_not_sent"));
    co_return out;
  }
  out.delivery = OrderWsDelivery::sentUnanswered;

  TimerHandle timeout = scheduler().singleShot(kReplyTimeoutMs, [wait] { wait->done.complete(); });
  co_await wait->done.wait();
  timeout.cancel();

  if (wait->reply) {
    out.delivery = OrderWsDelivery::answered;
    out.reply = std::move(wait->reply);
  } else if (wait->ended) {
    out.failure = tr(QStringLiteral("order_ws_stream_closed_before_reply"));
    debugPrint(failedLine + out.failure);
  } else {
    const QString seconds = QString::number(kReplyTimeoutMs / 1000);
    debugPrint(u'[' + platform() + QStringLiteral("] 订单 WS 响应超时: no reply to ") + requestId + QStringLiteral(" within ") +
               seconds + u's');
    out.failure = tr(QStringLiteral("order_response_timeout_seconds"), {{QStringLiteral("seconds"), seconds}});
  }
  co_return out;
}

}  // namespace kw
