/*
 * Checks two decisions behind the cues as plain tables: whether a list's cue is left to the
 * exchange's own pushes, and whether a new set of positions is smaller than the last. Both are
 * called directly with their inputs, so no service, clock or audio takes part. Whether an item has
 * a recent pending cue is therefore passed in as a flag.
 */
#include "services/order/cues/order_sound_cues.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// The size is a Value so that a case can give it as a number or as text, such as "-2".
Value position(const char* symbol, const char* side, Value qty) {
  return Value::object({{QStringLiteral("symbol"), symbol}, {QStringLiteral("positionSide"), side},
                        {QStringLiteral("qty"), qty}});
}

TEST(OrderSoundCuesTest, EachExchangeIsSilentWhereItsOwnPushesSoundTheCue) {
  using L = OrderCueList;
  // Platform names match in any letter case and with spaces around them. An unknown list or an
  // empty platform is not skipped, and for Bybit the recent flag counts only together with an
  // item.
  const struct {
    const char* platform;
    L list;
    bool hasItem;
    bool recent;
    bool skip;
  } cases[] = {
      {"BINANCE", L::futuresOpenOrders, false, false, true},
      {"Binance", L::spotOpenOrders, false, false, true},
      {" binance ", L::futuresPositions, false, false, true},
      {"OKX", L::futuresOpenOrders, false, false, true},
      {"OKX", L::spotOpenOrders, false, false, false},
      {"okx", L::futuresPositions, false, false, true},
      {"BITGET", L::futuresOpenOrders, false, false, true},
      {"Bitget", L::spotOpenOrders, false, false, true},
      {"BITGET", L::futuresPositions, false, false, false},
      // Bybit skips only an item whose own cue is still pending.
      {"BYBIT", L::futuresOpenOrders, false, false, false},
      {"BYBIT", L::futuresOpenOrders, true, false, false},
      {"ByBit", L::futuresOpenOrders, true, true, true},
      {"BYBIT", L::spotOpenOrders, true, true, true},
      {"BYBIT", L::spotOpenOrders, false, true, false},
      {"BYBIT", L::futuresPositions, true, true, false},
      {"HTX", L::futuresOpenOrders, false, false, false},
      {"HTX", L::futuresPositions, true, true, false},
      {"", L::spotOpenOrders, false, false, false},
      {"BINANCE", L::other, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrderSoundCues::shouldSkip(QString::fromUtf8(c.platform), c.list, c.hasItem, c.recent), c.skip)
        << c.platform << " list " << int(c.list) << " item " << c.hasItem << " recent " << c.recent;
  }
}

TEST(OrderSoundCuesTest, APositionThatShrankOrWentAwaySoundsTheCloseCue) {
  // Sizes are compared without their sign, so a short going from -2 to -1 shrinks from 2 to 1. A
  // drop of 0.000000005 stays within the tolerance. Rows are paired by symbol and side; when a key
  // occurs twice the last row counts, so 5 then 1 followed by 1 is no change.
  const struct {
    const char* name;
    ValueList previous;
    ValueList next;
    bool shrank;
  } cases[] = {
      {"2 to 1.5", {position("BTCUSDT", "LONG", 2)}, {position("BTCUSDT", "LONG", 1.5)}, true},
      {"gone", {position("BTCUSDT", "LONG", 2)}, {}, true},
      {"short as negative size", {position("BTCUSDT", "SHORT", "-2")}, {position("BTCUSDT", "SHORT", -1)}, true},
      {"grew", {position("BTCUSDT", "LONG", 1)}, {position("BTCUSDT", "LONG", 2)}, false},
      {"new one only", {}, {position("ETHUSDT", "LONG", 1)}, false},
      {"unchanged within 1e-8", {position("BTCUSDT", "LONG", 2)}, {position("BTCUSDT", "LONG", 1.999999995)}, false},
      {"other side is another position",
       {position("BTCUSDT", "LONG", 2)},
       {position("BTCUSDT", "SHORT", 2), position("BTCUSDT", "LONG", 2)},
       false},
      {"an empty previous size is skipped", {position("BTCUSDT", "LONG", 0)}, {}, false},
      {"a later row of a key wins",
       {position("BTCUSDT", "LONG", 5), position("BTCUSDT", "LONG", 1)},
       {position("BTCUSDT", "LONG", 1)},
       false},
      {"symbol forms are one position", {position("BTC-USDT-SWAP", "LONG", 2)}, {position("BTCUSDT", "LONG", 2)}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderSoundCues::anyPositionShrank(c.previous, c.next), c.shrank) << c.name;
}

}  // namespace
}  // namespace kw
