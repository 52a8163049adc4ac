#include "trading/trade_lines/trade_line_pending_override_store.h"

#include "foundation/scheduler.h"
#include "trading/trade_lines/trade_line_order_gateway.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using T = JovTradeLineType;

JovTradeLine line(T type, double price, const char* group, const char* label = "Limit") {
  JovTradeLine out;
  out.type = type;
  out.price = price;
  out.groupKey = QString::fromLatin1(group);
  out.label = QString::fromLatin1(label);
  out.draggable = true;
  return out;
}

class RecordingGateway : public TradeLineOrderGateway {
 public:
  bool shouldSuppressPendingTradeLineOverride(const JovTradeLine& line, const QString& mode, const QString& symbol,
                                              const QString& marketType) override {
    asked.push_back(line.label + u'|' + mode + u'|' + symbol + u'|' + marketType);
    return cancelled;
  }
  bool cancelled = false;
  QStringList asked;
};

struct TradeLinePendingOverrideStoreTest : ::testing::Test {
  ScopedManualTime time;
  std::shared_ptr<RecordingGateway> gateway = std::make_shared<RecordingGateway>();
  TradeLinePendingOverrideStore store{QStringLiteral("home"), gateway};
  TradeLineQuery query{QStringLiteral("BTCUSDT"), QStringLiteral("Futures"), QStringLiteral("USDT")};
};

std::vector<double> prices(const std::vector<JovTradeLine>& lines) {
  std::vector<double> out;
  for (const JovTradeLine& l : lines) out.push_back(l.visible ? l.price : -l.price - 1);
  return out;
}

TEST_F(TradeLinePendingOverrideStoreTest, ADroppedLineIsShownUntilTheListsReachItsPriceOrTwelveSecondsPass) {
  const JovTradeLine before = line(T::limitOrder, 100, "group:a");
  const JovTradeLine other = line(T::takeProfit, 120, "group:a", "TP");
  store.remember(before, before.copyWith({.price = 105}));

  time->advance(11'999);
  EXPECT_EQ(prices(store.apply({before, other}, query)), (std::vector<double>{105, 120}));
  time->advance(1);  // an expiry equal to now has passed
  EXPECT_EQ(prices(store.apply({before, other}, query)), (std::vector<double>{100, 120}));
  EXPECT_EQ(store.size(), 0u);

  // Confirmed: the built line at the new price stays and the override goes.
  store.remember(before, before.copyWith({.price = 105}));
  EXPECT_EQ(prices(store.apply({before.copyWith({.price = 105.000000001})}, query)), (std::vector<double>{105.000000001}));
  EXPECT_EQ(store.size(), 0u);
  EXPECT_TRUE(gateway->asked.isEmpty());
}

TEST_F(TradeLinePendingOverrideStoreTest, OverridesOverBuiltListsThatLostOrDoubledTheLine) {
  const JovTradeLine before = line(T::stopLoss, 90, "", "SL (Long)");
  const JovTradeLine twin = before.copyWith({.price = 91});
  const JovTradeLine dropped = before.copyWith({.price = 85});
  const JovTradeLine hidden = before.copyWith({.price = 0.0, .visible = false});
  const JovTradeLine limit = line(T::limitOrder, 100, "group:b");
  const struct {
    const char* name;
    JovTradeLine pending;
    std::vector<JovTradeLine> built;
    bool cancelled;
    std::vector<double> shown;
    size_t left;
  } cases[] = {
      {"the order is being placed again", dropped, {limit}, false, {100, 85}, 1},
      {"the order was cancelled here", dropped, {limit}, true, {100}, 0},
      {"two built lines share its key", dropped, {before, limit, twin}, false, {85, 100}, 1},
      {"a twin already at the price", dropped, {before, dropped, limit}, false, {85, 100}, 0},
      {"a removed leg hides its line", hidden, {before, limit}, false, {-1, 100}, 1},
      {"a removed leg gone from the lists", hidden, {limit}, false, {100}, 0},
  };
  for (const auto& c : cases) {
    store.dispose();
    gateway->cancelled = c.cancelled;
    store.remember(before, c.pending);
    EXPECT_EQ(prices(store.apply(c.built, query)), c.shown) << c.name;
    EXPECT_EQ(store.size(), c.left) << c.name;
  }
  EXPECT_EQ(gateway->asked.front(), QStringLiteral("SL (Long)|USDT|BTCUSDT|Futures"));
}

TEST_F(TradeLinePendingOverrideStoreTest, KeysFollowTheGroupElseTheLabelAndEntryLinesAreNeverKept) {
  EXPECT_EQ(TradeLinePendingOverrideStore::resolveOverrideKey(line(T::takeProfit, 1, " group:x ", "TP")),
            QStringLiteral("JovTradeLineType.takeProfit|group:x"));
  EXPECT_EQ(TradeLinePendingOverrideStore::resolveOverrideKey(line(T::limitOrder, 1, "", " Limit ")),
            QStringLiteral("JovTradeLineType.limitOrder|Limit"));

  const JovTradeLine entry = line(T::entry, 100, "group:p", "Entry");
  store.remember(entry, entry.copyWith({.price = 101}));
  EXPECT_EQ(store.size(), 0u);

  // Without the line it replaces, the new line's own key; clear forgets it.
  const JovTradeLine limit = line(T::limitOrder, 100, "group:c");
  store.remember(std::nullopt, limit.copyWith({.price = 99}));
  EXPECT_EQ(prices(store.apply({limit}, query)), (std::vector<double>{99}));
  store.clear(limit);
  EXPECT_EQ(prices(store.apply({limit}, query)), (std::vector<double>{100}));

  // A newer drop of the same line restarts the twelve seconds.
  store.remember(limit, limit.copyWith({.price = 98}));
  time->advance(10'000);
  store.remember(limit, limit.copyWith({.price = 97}));
  time->advance(10'000);
  EXPECT_EQ(prices(store.apply({limit}, query)), (std::vector<double>{97}));
}

TEST_F(TradeLinePendingOverrideStoreTest, ASpotOrdersPendingLegsReplaceOnlyTheLinesOfThatOrder) {
  const auto entity = [](const char* orderId) {
    return TradeLineEntity::fromRaw(Value::object({{QStringLiteral("accountKey"), Value("acc-1")},
                                                   {QStringLiteral("symbol"), Value("BTC-USDT")},
                                                   {QStringLiteral("orderId"), Value(orderId)}}));
  };
  const JovTradeLine tpA = line(T::takeProfit, 120, "group:A", "TP order");
  const JovTradeLine slA = line(T::stopLoss, 90, "group:A", "SL order");
  const JovTradeLine tpB = line(T::takeProfit, 130, "group:B", "TP order");
  store.setOpenOrderLookup([&](const JovTradeLine& l, const TradeLineQuery&) -> std::optional<TradeLineEntity> {
    return entity(l.groupKey == QLatin1String("group:A") ? "A" : "B");
  });
  const std::vector<JovTradeLine> lines{tpA, slA, tpB};
  store.syncPendingSpotOpenOrderTradeLineOverrides(lines, query, entity("A"), 0.0, 125.0);
  EXPECT_EQ(prices(store.apply(lines, query)), (std::vector<double>{125, -1, 130}));

  // Another account's order with the same id is not this order.
  TradeLineEntity foreign = entity("B");
  foreign.row.insert(QStringLiteral("accountKey"), Value("acc-2"));
  store.dispose();
  store.syncPendingSpotOpenOrderTradeLineOverrides(lines, query, foreign, std::nullopt, 140.0);
  EXPECT_EQ(store.size(), 0u);
}

}  // namespace
}  // namespace kw
