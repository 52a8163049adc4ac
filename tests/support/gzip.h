#pragma once

#include <QByteArray>

#include <optional>

// Gzip framing (zlib with gzip headers) as HTX sends it in binary frames.
namespace kw::test {

QByteArray gzip(const QByteArray& plain);
// nullopt when the input is not a complete gzip stream.
std::optional<QByteArray> gunzip(const QByteArray& packed);

}  // namespace kw::test
