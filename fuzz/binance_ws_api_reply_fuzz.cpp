// Feeds arbitrary frames, as text and as bytes, to the readers of Binance's
// WebSocket API replies: the order sockets' payload decoding and the spot
// and futures adapters' reply rules (the echoed id, success, the message),
// and the account balance answer. None may throw.
#include "exchanges/binance/account/binance_balance_readers.h"
#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "exchanges/binance/market/binance_payload_decoding.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "services/transport/web_socket_service.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

WebSocketService& sockets() {
  static WebSocketService instance;
  return instance;
}

BinanceSpotOrderAdapter& spot() {
  static BinanceSpotOrderAdapter adapter(sockets(), [](const QString&) { return std::optional<Value>(); });
  return adapter;
}

BinanceFuturesAdapter& futures() {
  static BinanceFuturesAdapter adapter(sockets());
  return adapter;
}

void readReply(const Value& reply, const OrderWsAdapterBase& adapter) {
  (void)adapter.extractResponseId(reply);
  (void)adapter.isSuccess(reply);
  const QString message = adapter.extractMessage(reply);
  (void)BinanceFuturesAdapter::isWsMethodUnsupported(message.toLower());
  if (reply.isMap()) {
    const Value error = reply.value(QStringLiteral("error"));
    if (error.isMap()) (void)BinanceService::resolveApiError(error);
  }
}

void readFrame(const WebSocketFrame& frame) {
  const Value reply = OrderWsAdapterBase::decodeWsPayload(frame);
  readReply(reply, spot());
  readReply(reply, futures());
  const binance::WsPayload payload = binance::decodeWsPayload(frame);
  if (const Value* answer = std::get_if<Value>(&payload)) {
    if (answer->isMap()) (void)binance::parseWsApiBalance(*answer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = kw::fuzz::bytesOf(data, size).toByteArray();
  readFrame(WebSocketFrame(bytes));
  readFrame(WebSocketFrame(QString::fromUtf8(bytes)));
  return 0;
}
