#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <optional>

namespace kw {

class UserStreamOrderPort;

// What the USDT-margined user stream pushes, turned into the order
// service's futures rows: "ORDER_TRADE_UPDATE" and "ALGO_UPDATE" move open
// orders and history, "ACCOUNT_UPDATE" sets the named positions. The
// mappers are pure; the handlers write only through the order service's
// stream entry points.
class BinanceFuturesUserEvents {
 public:
  // The event's "o" as a neutral order row (algo: conditional order row,
  // "isAlgo" true, the event's "E"/"T" already copied in).
  static Value mapOrder(const Value& order);
  static Value mapAlgo(const Value& algo);
  // A position entry of "a"."P" over the account's current row under the
  // same position key.
  static Value mapPosition(const Value& entry, const std::optional<Value>& previous);
  // A row whose end clears position take-profit and stop-loss prices.
  static bool isProtectiveTpSlLike(const Value& row);
  // Upper-cased symbol, "|", and "BUY" or "SELL": the position side, or the
  // side where that is one-way ("", "BOTH", "NET").
  static QString resolvePositionKey(const QString& positionSide, const QString& side, const QString& symbol);

  // A copy of the row with Binance and the account's key and label.
  static Value decorate(const UserStreamOrderPort& orders, const Value& row, const QString& accountKey);
  // The first of the keys that reads as a time (epoch ms); 0 for none.
  static qint64 firstTime(const Value& map, std::initializer_list<const char*> keys);

  // Each handler takes the decoded event. An absent "o", "a" or "P" changes
  // nothing; one of the wrong kind throws before anything is written.
  static void handleOrderTradeUpdate(UserStreamOrderPort& orders, const QString& accountKey, const Value& event);
  static void handleAlgoUpdate(UserStreamOrderPort& orders, const QString& accountKey, const Value& event);
  static void handleAccountUpdate(UserStreamOrderPort& orders, const QString& accountKey, const Value& event);
};

}  // namespace kw
