#include "exchanges/binance/market/binance_payload_decoding.h"

#include "exchanges/binance/binance_value_readers.h"

namespace kw::binance {

std::optional<double> parseDouble(const Value& value) { return toDouble(value); }

WsPayload decodeWsPayload(const WebSocketFrame& raw) { return exchange_shared::decodeWsPayload(raw); }

std::optional<Value> binanceUserEventPayload(const WebSocketFrame& raw) {
  const WsPayload decoded = decodeWsPayload(raw);
  const Value* object = std::get_if<Value>(&decoded);
  if (!object || !object->isMap()) return std::nullopt;
  const Value event = object->value(QStringLiteral("event"));
  if (event.isMap()) return event;
  return *object;
}

}  // namespace kw::binance
