#include "services/order/order_lists_fixture.h"

#include "support/await_sync.h"

#include <limits>

namespace kw {
namespace {

using test::awaitSync;
using test::row;

// Answers every order as placed.
class AcceptingAdapter : public OrderPlatformAdapter {
 public:
  explicit AcceptingAdapter(QString platform) : platform_(std::move(platform)) {}
  QString platform() const override { return platform_; }
  QCoro::Task<OrderResult> submitOrder(OrderAccount, OrderRequest) override {
    co_return OrderResult::ok(platform_, Value::map(), QStringLiteral("req-1"));
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value, TradePlatformService&) override { co_return Value(); }
  QCoro::Task<std::optional<QString>> warmupConnection(OrderAccount, OrderMarketType) override { co_return std::nullopt; }

 private:
  QString platform_;
};

OrderRequest marketOrder(OrderSide side, double quantity, Value extra = Value::map()) {
  return OrderRequest{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                      .marketType = OrderMarketType::futures, .side = side, .type = OrderTypeKind::market,
                      .quantity = quantity, .extra = std::move(extra)};
}

class OrderPositionsTest : public test::OrderListsFixture {
 protected:
  qint64 now() const { return clock().nowMs(); }
  Value position(const char* positionSide, const char* side, double qty, const char* accountKey = "A") {
    return row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"positionSide", positionSide}, {"side", side},
                {"qty", qty}, {"accountKey", accountKey}, {"time", now()}});
  }
  bool open(const OrderRequest& request, const char* platform = "Binance") {
    const OrderAccount who = account(QString::fromLatin1(platform), QStringLiteral("A"));
    service.clearRecentFuturesPositionCloseAfterOpeningOrderIfNeeded(who, request);
    return service.upsertOptimisticFuturesPositionAfterOpeningOrderIfNeeded(who, request);
  }
  QStringList sides() { return column(service.futuresPositions, QStringLiteral("positionSide"), QStringLiteral("A")); }
};

TEST_F(OrderPositionsTest, OnlyAnOpeningMarketOrderWritesAnOptimisticPosition) {
  struct Case {
    const char* name;
    OrderRequest request;
    const char* platform;
    bool writes;
  };
  OrderRequest limit = marketOrder(OrderSide::buy, 1);
  limit.type = OrderTypeKind::limit;
  limit.price = 100;
  OrderRequest reduceOnly = marketOrder(OrderSide::buy, 1);
  reduceOnly.reduceOnly = true;
  OrderRequest spot = marketOrder(OrderSide::buy, 1);
  spot.marketType = OrderMarketType::spot;
  const Case cases[] = {
      {"market", marketOrder(OrderSide::buy, 1), "Binance", true},
      {"limit", limit, "Binance", false},
      {"reduce-only", reduceOnly, "Binance", false},
      {"spot", spot, "Binance", false},
      {"closePosition yes", marketOrder(OrderSide::buy, 1, row({{"closePosition", " yes "}})), "Binance", false},
      {"closePosition 1", marketOrder(OrderSide::buy, 1, row({{"closePosition", "1"}})), "Binance", false},
      {"closePosition 0", marketOrder(OrderSide::buy, 1, row({{"closePosition", 0}})), "Binance", true},
      {"tradeSide close", marketOrder(OrderSide::buy, 1, row({{"tradeSide", " close"}})), "Binance", false},
      {"Bitget", marketOrder(OrderSide::buy, 1), "Bitget", false},
      {"zero quantity", marketOrder(OrderSide::buy, 0), "Binance", false},
      {"infinite quantity", marketOrder(OrderSide::buy, std::numeric_limits<double>::infinity()), "Binance", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.futuresPositions.clear();
    EXPECT_EQ(open(c.request, c.platform), c.writes);
    EXPECT_EQ(service.futuresPositions.size(), c.writes ? 1u : 0u);
  }
}

TEST_F(OrderPositionsTest, OpeningOrdersBuildTheRowAndAverageItsEntry) {
  service.updatePositionPrice(QStringLiteral("BTCUSDT"), 100, QStringLiteral("Binance"));
  ASSERT_TRUE(open(marketOrder(OrderSide::buy, 0.01, row({{"leverage", "10x"}, {"tpTriggerPrice", "130"}}))));
  ASSERT_EQ(service.futuresPositions.size(), 1u);
  Value first = service.futuresPositions.items().front();
  EXPECT_EQ(first.value(QStringLiteral("positionSide")).toString(), QStringLiteral("BOTH"));
  EXPECT_EQ(first.value(QStringLiteral("side")).toString(), QStringLiteral("BUY"));
  EXPECT_DOUBLE_EQ(first.value(QStringLiteral("qty")).toDouble(), 0.01);
  EXPECT_DOUBLE_EQ(first.value(QStringLiteral("currentPrice")).toDouble(), 100);
  EXPECT_DOUBLE_EQ(first.value(QStringLiteral("openAvgPrice")).toDouble(), 100);
  EXPECT_DOUBLE_EQ(first.value(QStringLiteral("margin")).toDouble(), 0.1);
  EXPECT_DOUBLE_EQ(first.value(QStringLiteral("takeProfitPrice")).toDouble(), 130);
  EXPECT_FALSE(first.contains(QStringLiteral("stopLossPrice")));
  EXPECT_EQ(first.value(QStringLiteral("__optimisticPosition")), Value(true));
  EXPECT_EQ(first.value(QStringLiteral("accountKey")).toString(), QStringLiteral("A"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.back().kind, OrderServiceRuntimeEventKind::positionUpdate);

  time->advance(1'000);
  OrderRequest add = marketOrder(OrderSide::buy, 0.01);
  add.referencePrice = 110;
  ASSERT_TRUE(open(add));
  ASSERT_EQ(service.futuresPositions.size(), 1u);
  const Value second = service.futuresPositions.items().front();
  EXPECT_DOUBLE_EQ(second.value(QStringLiteral("qty")).toDouble(), 0.02);
  EXPECT_DOUBLE_EQ(second.value(QStringLiteral("openAvgPrice")).toDouble(), 105);
  EXPECT_EQ(second.value(QStringLiteral("openTime")), first.value(QStringLiteral("openTime")));
  // The published first row is never changed in place.
  EXPECT_DOUBLE_EQ(first.value(QStringLiteral("qty")).toDouble(), 0.01);

  // A sell may reduce or reverse the long: nothing is written.
  EXPECT_FALSE(open(marketOrder(OrderSide::sell, 0.01)));
  EXPECT_DOUBLE_EQ(service.futuresPositions.items().front().value(QStringLiteral("qty")).toDouble(), 0.02);
}

TEST_F(OrderPositionsTest, ASuccessfulSubmitWritesTheRowAndClearsTheSidesCloseMark) {
  service.registerAdapter(std::make_shared<AcceptingAdapter>(QStringLiteral("Binance")), OrderMarketType::futures);
  service.markRecentFuturesPositionClose(QStringLiteral("A"), QStringLiteral("BOTH"), QStringLiteral("BUY"),
                                         QStringLiteral("BTCUSDT"));
  OrderRequest request = marketOrder(OrderSide::buy, 2);
  request.referencePrice = 50;
  ASSERT_TRUE(awaitSync(service.submitOrder(account(QStringLiteral("Binance"), QStringLiteral("A")), request)).success);
  ASSERT_EQ(service.futuresPositions.size(), 1u);
  EXPECT_FALSE(service.shouldSuppressRecentClosedFuturesPosition(QStringLiteral("A"), position("LONG", "BUY", 1)));
}

TEST_F(OrderPositionsTest, AClosedSideStaysOutOfSnapshotsForTwelveSeconds) {
  struct Step {
    qint64 advanceMs;
    QStringList sides;
  };
  service.markRecentFuturesPositionClose(QStringLiteral("A"), QStringLiteral("LONG"), QString(), QStringLiteral("BTC-USDT"));
  const Step steps[] = {{5'000, {QStringLiteral("SHORT")}},
                        {7'000, {QStringLiteral("SHORT")}},  // exactly 12 s: still held
                        {1, {QStringLiteral("LONG"), QStringLiteral("SHORT")}}};
  for (const Step& step : steps) {
    time->advance(step.advanceMs);
    service.replaceByAccount(service.futuresPositions, QStringLiteral("A"),
                             {position("LONG", "BUY", 1), position("SHORT", "SELL", 1)});
    QStringList got = sides();
    got.sort();
    EXPECT_EQ(got, step.sides);
  }
}

TEST_F(OrderPositionsTest, ACloseMarkHoldsBackOnlyItsAccountSymbolAndSide) {
  service.markRecentFuturesPositionClose(QStringLiteral(" A "), QString(), QStringLiteral("buy"), QStringLiteral("BTCUSDT"));
  struct Case {
    const char* name;
    Value row;
    const char* accountKey;
    bool suppressed;
  };
  const Case cases[] = {
      {"long by side", position("", "BUY", 1), "A", true},
      {"long by position side", position("long", "SELL", -2), "A", true},
      {"quantity 0", position("LONG", "BUY", 0), "A", false},
      {"short", position("SHORT", "SELL", 1), "A", false},
      {"other account", position("LONG", "BUY", 1), "B", false},
      {"other symbol", row({{"symbol", "ETHUSDT"}, {"positionSide", "LONG"}, {"qty", 1}}), "A", false},
      {"no side", row({{"symbol", "BTCUSDT"}, {"positionSide", "BOTH"}, {"qty", 1}}), "A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(service.shouldSuppressRecentClosedFuturesPosition(QString::fromLatin1(c.accountKey), c.row), c.suppressed);
  }
  EXPECT_TRUE(OrderService::resolveRecentFuturesPositionCloseKey(QStringLiteral("A"), QStringLiteral("BOTH"), QString(),
                                                                 QStringLiteral("BTCUSDT"))
                  .isEmpty());
}

TEST_F(OrderPositionsTest, UnconfirmedOptimisticRowsSurviveSnapshotsForTwentySeconds) {
  struct Case {
    const char* name;
    qint64 afterMs;
    ValueList snapshot;
    QStringList sides;
    bool optimisticLeft;
  };
  const Value shortRow = row({{"platform", "Binance"}, {"symbol", "ETHUSDT"}, {"positionSide", "SHORT"}, {"qty", 3}});
  const Value sameCue = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"positionSide", "BOTH"}, {"side", "BUY"}, {"qty", 5}});
  const Value sameSlot = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"positionSide", "LONG"}, {"qty", 5}});
  const Case cases[] = {
      {"lacking, 10 s", 10'000, {shortRow}, {QStringLiteral("SHORT"), QStringLiteral("BOTH")}, true},
      {"lacking, 19.999 s", 19'999, {}, {QStringLiteral("BOTH")}, true},
      {"lacking, 20 s", 20'000, {shortRow}, {QStringLiteral("SHORT")}, false},
      {"lacking, 25 s", 25'000, {}, {}, false},
      {"same cue key", 1'000, {sameCue}, {QStringLiteral("BOTH")}, false},
      {"same slot, other cue key", 1'000, {sameSlot}, {QStringLiteral("LONG")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.futuresPositions.clear();
    OrderRequest request = marketOrder(OrderSide::buy, 1);
    request.referencePrice = 100;
    ASSERT_TRUE(open(request));
    time->advance(c.afterMs);
    service.replaceByAccount(service.futuresPositions, QStringLiteral("A"), c.snapshot);
    QStringList got = sides();
    EXPECT_EQ(got.size(), c.sides.size());
    for (const QString& side : c.sides) EXPECT_TRUE(got.contains(side)) << side.toStdString();
    const auto& rows = service.futuresPositions.items();
    EXPECT_EQ(std::any_of(rows.begin(), rows.end(),
                          [](const Value& r) { return r.value(QStringLiteral("__optimisticPosition")) == Value(true); }),
              c.optimisticLeft);
  }
  // The merged row takes the exchange's quantity and keeps the order's entry.
  const Value merged = service.futuresPositions.items().front();
  EXPECT_DOUBLE_EQ(merged.value(QStringLiteral("qty")).toDouble(), 5);
  EXPECT_DOUBLE_EQ(merged.value(QStringLiteral("openAvgPrice")).toDouble(), 100);
  EXPECT_FALSE(merged.contains(QStringLiteral("__optimisticPositionAt")));
}

TEST_F(OrderPositionsTest, TheLeverageSetWithTheOrderStandsUntilTheExchangeTellsOne) {
  struct Step {
    const char* name;
    Value snapshotLeverage;  // null: the snapshot tells none
    double shown;            // 0: none known
  };
  // An order sent without a leverage claims none.
  OrderRequest plain = marketOrder(OrderSide::buy, 1);
  plain.referencePrice = 100;
  ASSERT_TRUE(open(plain));
  EXPECT_FALSE(service.futuresPositions.items().front().contains(QStringLiteral("leverage")));
  service.futuresPositions.clear();

  ASSERT_TRUE(open(marketOrder(OrderSide::buy, 1, row({{"lever", 10}}))));
  const Step steps[] = {
      {"told none", Value(), 10},
      {"told 0", Value(0), 10},
      {"told 5", Value(5), 5},
      {"none again", Value(), 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Value snapshot = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"positionSide", "BOTH"}, {"side", "BUY"},
                          {"qty", 1}});
    if (!step.snapshotLeverage.isNull()) snapshot.insert(QStringLiteral("leverage"), step.snapshotLeverage);
    service.replaceByAccount(service.futuresPositions, QStringLiteral("A"), {snapshot});
    ASSERT_EQ(service.futuresPositions.size(), 1u);
    EXPECT_EQ(service.futuresPositions.items().front().value(QStringLiteral("leverage")).toDouble(), step.shown);
  }
  // Another slot does not lend its leverage.
  service.replaceByAccount(service.futuresPositions, QStringLiteral("A"),
                           {row({{"platform", "Binance"}, {"symbol", "ETHUSDT"}, {"positionSide", "BOTH"},
                                 {"side", "BUY"}, {"qty", 1}})});
  EXPECT_FALSE(service.futuresPositions.items().front().contains(QStringLiteral("leverage")));
}

TEST_F(OrderPositionsTest, RowsOfOnePositionSlotCollapseWithTheLaterOrRealRowWinning) {
  struct Case {
    const char* name;
    ValueList rows;
    size_t count;
    const char* qty;  // of the first row kept
    const char* positionSide;
  };
  const auto bybit = [](const char* positionSide, const char* side, const char* qty, qint64 time) {
    return row({{"platform", "ByBit"}, {"symbol", "BTCUSDT"}, {"positionSide", positionSide}, {"side", side},
                {"qty", qty}, {"time", time}});
  };
  Value optimistic = bybit("LONG", "BUY", "1", 9);
  optimistic.insert(QStringLiteral("__optimisticPosition"), true);
  const Case cases[] = {
      {"Bybit one-way without side", {bybit("BOTH", "", "1", 1), bybit("LONG", "BUY", "2", 2)}, 1, "2", "LONG"},
      {"earlier exchange row loses", {bybit("LONG", "BUY", "2", 5), bybit("LONG", "", "3", 1)}, 1, "2", "LONG"},
      {"real beats a later optimistic row", {optimistic, bybit("LONG", "BUY", "4", 1)}, 1, "4", "LONG"},
      {"long and short stay apart", {bybit("LONG", "BUY", "1", 1), bybit("SHORT", "SELL", "2", 1)}, 2, "1", "LONG"},
      {"other product type", {row({{"platform", "ByBit"}, {"symbol", "BTCUSDT"}, {"positionSide", "LONG"}, {"qty", "1"}, {"productType", "linear"}}),
                              row({{"platform", "ByBit"}, {"symbol", "BTCUSDT"}, {"positionSide", "LONG"}, {"mode", "inverse"}})},
       2, "1", "LONG"},
      {"other platform", {bybit("LONG", "BUY", "1", 1), row({{"platform", "OKX"}, {"symbol", "BTC-USDT"}, {"positionSide", "LONG"}})},
       2, "1", "LONG"},
      {"one-way elsewhere stays apart", {row({{"platform", "OKX"}, {"symbol", "BTCUSDT"}, {"qty", "1"}, {"positionSide", "BOTH"}}),
                                         row({{"platform", "OKX"}, {"symbol", "BTCUSDT"}, {"positionSide", "LONG"}})},
       2, "1", "BOTH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ValueList out = OrderService::deduplicateFuturesPositionRows(c.rows);
    ASSERT_EQ(out.size(), c.count);
    EXPECT_EQ(out.front().value(QStringLiteral("qty")).toString(), QString::fromLatin1(c.qty));
    EXPECT_EQ(out.front().value(QStringLiteral("positionSide")).toString(), QString::fromLatin1(c.positionSide));
    EXPECT_FALSE(out.front().contains(QStringLiteral("__optimisticPosition")));
  }
}

// The exchange's row wins its slot, but its zero leverage or price is one it
// has not told yet: the optimistic row's figure stands until it tells one.
TEST_F(OrderPositionsTest, ARealRowsZeroLeavesTheKnownLeverageAndPrice) {
  struct Case {
    const char* name;
    double realLeverage, realPrice;
    double leverage, currentPrice;
  };
  const Case cases[] = {
      {"told none", 0, 0, 10, 61000},
      {"told its own", 5, 60250.5, 5, 60250.5},
  };
  Value optimistic = row({{"platform", "Binance"},
                          {"symbol", "BTCUSDT"},
                          {"positionSide", "BOTH"},
                          {"side", "BUY"},
                          {"qty", 1},
                          {"leverage", 10},
                          {"currentPrice", 61000},
                          {"time", 9}});
  optimistic.insert(QStringLiteral("__optimisticPosition"), true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value real = row({{"platform", "Binance"},
                            {"symbol", "BTCUSDT"},
                            {"positionSide", "BOTH"},
                            {"side", "BUY"},
                            {"qty", 1},
                            {"leverage", c.realLeverage},
                            {"currentPrice", c.realPrice},
                            {"time", 1}});
    const ValueList out = OrderService::deduplicateFuturesPositionRows({optimistic, real});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out.front().value(QStringLiteral("leverage")).toDouble(), c.leverage);
    EXPECT_DOUBLE_EQ(out.front().value(QStringLiteral("currentPrice")).toDouble(), c.currentPrice);
  }
}

}  // namespace
}  // namespace kw
