#pragma once

#include <QByteArray>

#include <optional>

namespace kw {

// The exchanges' gzip frames inflate to a few kilobytes; a stream that
// inflates past this is a decompression bomb, not a frame.
inline constexpr qsizetype kMaxGunzipBytes = qsizetype(16) * 1024 * 1024;

// Gzip framing (zlib with gzip headers), as HTX sends its binary frames.
QByteArray gzip(const QByteArray& plain);
// nullopt when the input is not one complete gzip stream, or when it would
// inflate to more than maxBytes (then one "[gzip]" line is printed). The
// output never grows past maxBytes while inflating.
// The usual frame (one member, no optional header fields, at most 1 MiB)
// is inflated by libdeflate in one call; anything else, or a frame it
// refuses, by zlib as a stream.
std::optional<QByteArray> gunzip(const QByteArray& compressed, qsizetype maxBytes = kMaxGunzipBytes);
// The same rule read by zlib alone, for tests that hold the one-call road
// against it.
std::optional<QByteArray> gunzipByZlib(const QByteArray& compressed, qsizetype maxBytes = kMaxGunzipBytes);
// The size a gzip stream says it inflates to (its trailer's count, modulo
// 2^32), read without inflating; nullopt when the bytes do not open and
// close as one gzip stream can. Only the sender's word: gunzip still caps.
std::optional<quint32> gzipDeclaredSize(const QByteArray& compressed);

}  // namespace kw
