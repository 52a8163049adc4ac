#include "exchanges/binance/binance_payload_decoding.h"

#include "exchanges/binance/binance_value_readers.h"
#include "foundation/json_reader.h"

namespace kw::binance {

std::optional<double> parseDouble(const Value& value) { return toDouble(value); }

WsPayload decodeWsPayload(const WebSocketFrame& raw) {
  if (const auto* text = std::get_if<QString>(&raw)) {
    json::ParseResult parsed = json::parseText(*text);
    if (!parsed.ok()) return Value(*text);
    return std::move(parsed.value);
  }
  // The reader checks UTF-8 strictly, so one parse covers both steps.
  const auto& bytes = std::get<QByteArray>(raw);
  json::ParseResult parsed = json::parse(bytes);
  if (!parsed.ok()) return bytes;
  return std::move(parsed.value);
}

std::optional<Value> binanceUserEventPayload(const WebSocketFrame& raw) {
  const WsPayload decoded = decodeWsPayload(raw);
  const Value* object = std::get_if<Value>(&decoded);
  if (!object || !object->isMap()) return std::nullopt;
  const Value event = object->value(QStringLiteral("event"));
  if (event.isMap()) return event;
  return *object;
}

}  // namespace kw::binance
