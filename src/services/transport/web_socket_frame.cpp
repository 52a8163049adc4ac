#include "services/transport/web_socket_frame.h"

#include "foundation/json_reader.h"


namespace kw {

std::optional<Value> decodeFrameJson(const WebSocketFrame& frame) {
  if (const auto* text = std::get_if<QString>(&frame)) {
    auto parsed = json::parseText(*text);
    if (!parsed.ok()) return std::nullopt;
    return std::move(parsed.value);
  }
  const auto& bytes = std::get<QByteArray>(frame);
  if (auto inflated = gunzip(bytes)) {
    auto parsed = json::parse(*inflated);
    if (parsed.ok()) return std::move(parsed.value);
  }
  auto parsed = json::parse(bytes);
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed.value);
}

}  // namespace kw
