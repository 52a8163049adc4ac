#pragma once

#include <QByteArray>

#include <optional>

namespace kw {

// Gzip framing (zlib with gzip headers), as HTX sends its binary frames.
QByteArray gzip(const QByteArray& plain);
// nullopt when the input is not one complete gzip stream.
std::optional<QByteArray> gunzip(const QByteArray& compressed);

}  // namespace kw
