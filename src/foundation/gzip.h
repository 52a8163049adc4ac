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
std::optional<QByteArray> gunzip(const QByteArray& compressed, qsizetype maxBytes = kMaxGunzipBytes);

}  // namespace kw
