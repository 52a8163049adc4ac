#include "exchanges/shared/ws_payload_decoding.h"

#include "foundation/json_reader.h"

namespace kw::exchange_shared {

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

}  // namespace kw::exchange_shared
