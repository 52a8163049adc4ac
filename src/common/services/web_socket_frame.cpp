#include "common/services/web_socket_frame.h"

#include "foundation/json_reader.h"

#include <zlib.h>

namespace kw {

std::optional<QByteArray> gunzip(const QByteArray& compressed) {
  if (compressed.isEmpty()) return std::nullopt;
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer, not a bare zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
  stream.avail_in = static_cast<uInt>(compressed.size());

  QByteArray out;
  char chunk[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
    // No progress with input left means the stream is cut short.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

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
