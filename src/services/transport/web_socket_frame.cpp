#include "services/transport/web_socket_frame.h"

#include "foundation/json_reader.h"


namespace kw {

namespace {

std::optional<Value> readFrameJson(const WebSocketFrame& frame) {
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

// The same buffer: the kept frame holds it, so it cannot have been freed
// and reused for another message.
bool sameFrame(const WebSocketFrame& a, const WebSocketFrame& b) {
  if (a.index() != b.index()) return false;
  if (const auto* text = std::get_if<QString>(&a)) {
    const QString& other = std::get<QString>(b);
    return !text->isEmpty() && text->constData() == other.constData() && text->size() == other.size();
  }
  const QByteArray& bytes = std::get<QByteArray>(a);
  const QByteArray& other = std::get<QByteArray>(b);
  return !bytes.isEmpty() && bytes.constData() == other.constData() && bytes.size() == other.size();
}

}  // namespace

std::optional<Value> decodeFrameJson(const WebSocketFrame& frame) {
  struct Last {
    WebSocketFrame frame;
    std::optional<Value> value;
  };
  thread_local Last last;
  if (!sameFrame(frame, last.frame)) last = Last{frame, readFrameJson(frame)};
  // A copy the reader may change without changing what the next one reads.
  if (!last.value) return std::nullopt;
  return last.value->deepCopy();
}

}  // namespace kw
