#pragma once

#include <QString>

namespace kw {

// The public sockets every exchange opens, named by what they carry.
enum class SocketRole { market, futuresMarket, candles, futuresCandles };

inline bool isFuturesSocket(SocketRole role) {
  return role == SocketRole::futuresMarket || role == SocketRole::futuresCandles;
}

inline bool isCandleSocket(SocketRole role) {
  return role == SocketRole::candles || role == SocketRole::futuresCandles;
}

// The exchange table's address key of the role where an exchange keeps the
// usual rows.
inline QString socketUrlKey(SocketRole role) {
  switch (role) {
    case SocketRole::market: return QStringLiteral("spot_ws");
    case SocketRole::futuresMarket: return QStringLiteral("futures_usdt_ws");
    case SocketRole::candles: return QStringLiteral("spot_kline_ws");
    case SocketRole::futuresCandles: return QStringLiteral("futures_kline_usdt_ws");
  }
  return {};
}

}  // namespace kw
