/*
 * Feeds fills through RuntimePositionBook::applyFillToPosition into a state map, then checks the
 * quantity, average price, open time and cash left there and the gross pnl returned. The state
 * carries the position from one fill to the next, so the order of a case's fills decides its
 * outcome. Futures fills keep one signed quantity per symbol, above 0 for long and below 0 for
 * short, while spot fills keep a holding and move cash under two balance keys. The table tests
 * build a new state for each case, so no case depends on an earlier one.
 */
#include "blueprint_core/services/runtime/matching/runtime_position_book.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kw::runtime {
namespace {

using Book = RuntimePositionBook;

const QString kSym = QStringLiteral("BTCUSDT");
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Quantity stands before price here, but applyFillToPosition takes fee, price, quantity; applyAll
// does the reordering. The fee defaults to 0, so cases that don't test fees leave it out.
struct Fill {
  qint64 timeMs;
  const char* side;
  double qty;
  double price;
  double fee = 0.0;
};

struct Position {
  double qty;
  double avg;
  qint64 openTimeMs;
};

// Applies the fills in turn and returns the last fill's gross pnl.
double applyAll(bool spot, Value& state, const std::vector<Fill>& fills) {
  double gross = 0.0;
  for (const Fill& f : fills) {
    gross = Book::applyFillToPosition(spot, f.timeMs, state, QString::fromLatin1(f.side), kSym, f.fee, f.price, f.qty);
  }
  return gross;
}

// The fallback of -1 tells a missing open time from a stored 0: a closed position must have 0
// written under its key.
void expectPosition(const Value& state, const Position& want, const char* name) {
  EXPECT_NEAR(state.value(keys::positionQty(kSym)).toDouble(), want.qty, 1e-9) << name;
  EXPECT_NEAR(state.value(keys::positionAvgPrice(kSym)).toDouble(), want.avg, 1e-6) << name;
  EXPECT_EQ(state.value(keys::positionOpenTimeMs(kSym)).toInt(-1), want.openTimeMs) << name;
}

// Gross pnl is the closed quantity times the price move: 0.5 sold at 120 from a long at 105 gives
// 7.5. Selling 3 against a long of 1 closes 1 for -10 and opens a short of 2 at the fill's price
// and time. Adding averages by quantity, (1*50 + 3*30) / 4 = 35, and keeps the first open time.
// The side ignores case, and a text that is not a buy sells.
TEST(RuntimePositionBookTest, FuturesNetPositionPerSymbol) {
  const struct {
    const char* name;
    std::vector<Fill> fills;
    Position want;
    double gross;
  } cases[] = {
      {"buy then add", {{1000, "BUY", 1, 100}, {2000, "buy", 1, 110}}, {2, 105, 1000}, 0},
      {"long reduced by a sell", {{1000, "BUY", 2, 105}, {3000, "SELL", 0.5, 120}}, {1.5, 105, 1000}, 7.5},
      {"long reversed", {{1000, "BUY", 1, 100}, {4000, "SELL", 3, 90}}, {-2, 90, 4000}, -10},
      {"short closed flat", {{1000, "SELL", 2, 50}, {5000, "BUY", 2, 40}}, {0, 0, 0}, 20},
      {"short added", {{1000, "sell", 1, 50}, {2000, "other side sells", 3, 30}}, {-4, 35, 1000}, 0},
      {"dust counts as flat", {{1000, "BUY", 0.00000005, 10}, {6000, "SELL", 1, 10}}, {-0.99999995, 10, 6000}, 0},
      {"non-finite or empty fills book nothing",
       {{1000, "BUY", 1, 100}, {2000, "BUY", kNaN, 100}, {2000, "SELL", 1, kInf}, {2000, "SELL", 0, 10},
        {2000, "SELL", -1, 10}},
       {1, 100, 1000},
       0},
  };
  for (const auto& c : cases) {
    Value state = Value::map();
    EXPECT_NEAR(applyAll(false, state, c.fills), c.gross, 1e-9) << c.name;
    expectPosition(state, c.want, c.name);
  }
}

// The book forms a symbol's keys once and knows them by the symbol text's
// block: fills of two symbols in turn, each symbol given as a text of its
// own and as the one text used before, must each land under their own
// symbol's keys, as a fresh state's would.
TEST(RuntimePositionBookTest, InterleavedSymbolsKeepTheirOwnKeys) {
  const QString eth = QStringLiteral("ETHUSDT");
  Value state = Value::map();
  Book::applyFillToPosition(false, 1000, state, QStringLiteral("BUY"), kSym, 0.0, 100.0, 1.0);
  Book::applyFillToPosition(false, 2000, state, QStringLiteral("SELL"), eth, 0.0, 20.0, 3.0);
  // The same symbols spelled anew: other blocks of the same texts.
  Book::applyFillToPosition(false, 3000, state, QStringLiteral("BUY"), QString::fromLatin1("BTCUSDT"), 0.0, 110.0, 1.0);
  // Closes 1 of the short 3 opened at 20, so the gross is (20 - 10) * 1 = 10, and 2 stay short
  // with their average and open time unchanged.
  const double ethGross = Book::applyFillToPosition(false, 4000, state, QStringLiteral("BUY"),
                                                    QString::fromLatin1("ETHUSDT"), 0.0, 10.0, 1.0);
  EXPECT_NEAR(ethGross, 10.0, 1e-9);
  expectPosition(state, {2, 105, 1000}, "BTCUSDT");
  EXPECT_NEAR(Book::positionQuantity(state, eth), -2.0, 1e-9);
  EXPECT_NEAR(state.value(keys::positionAvgPrice(eth)).toDouble(), 20.0, 1e-9);
  EXPECT_EQ(state.value(keys::positionOpenTimeMs(eth)).toInt(-1), 2000);
  // A state replaced between fills is read afresh: the keys are kept, not
  // where they stood.
  Value replaced = Value::object({{keys::positionQty(eth), 5.0}, {keys::positionAvgPrice(eth), 30.0}});
  // Sells the whole holding of 5. The open time becomes 0 although this state had none, and
  // nothing is written for the other symbol.
  Book::applyFillToPosition(false, 5000, replaced, QStringLiteral("SELL"), eth, 0.0, 40.0, 5.0);
  EXPECT_NEAR(Book::positionQuantity(replaced, eth), 0.0, 1e-9);
  EXPECT_EQ(replaced.value(keys::positionOpenTimeMs(eth)).toInt(-1), 0);
  EXPECT_FALSE(replaced.contains(keys::positionQty(kSym)));
}

TEST(RuntimePositionBookTest, FuturesReadsMissingAverageAsTheFillPrice) {
  // An average that is not a number is replaced by the fill price, so the closed part earns 0 and
  // 120 is stored for the remaining 1.
  Value state = Value::object({{keys::positionQty(kSym), 2.0}, {keys::positionAvgPrice(kSym), "bad"}});
  EXPECT_DOUBLE_EQ(Book::applyFillToPosition(false, 10, state, "SELL", kSym, 0, 120, 1), 0.0);
  EXPECT_DOUBLE_EQ(state.value(keys::positionQty(kSym)).toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(state.value(keys::positionAvgPrice(kSym)).toDouble(), 120.0);
  // A partial reduction keeps the open time, even one the book never wrote.
  EXPECT_FALSE(state.contains(keys::positionOpenTimeMs(kSym)));
  // A futures fill leaves spot cash alone and does not even create its key.
  EXPECT_FALSE(state.contains(keys::balanceUsdt));
}

// Cash moves by price times quantity and by the fee, while the gross leaves fees out: 1000 - 200 -
// 0.08 = 799.92, then + 220 - 0.088 = 1019.832, with a gross of 20. A sell of 5 against a holding
// of 1 books only 1. A buy costing 101 with 50 in cash still books the full quantity.
TEST(RuntimePositionBookTest, SpotHoldingAndCash) {
  const struct {
    const char* name;
    double cash;
    std::vector<Fill> fills;
    Position want;
    double wantCash;
    double gross;
  } cases[] = {
      {"buy 2 at 100", 1000, {{1000, "BUY", 2, 100, 0.08}}, {2, 100, 1000}, 799.92, 0},
      {"round trip", 1000, {{1000, "BUY", 2, 100, 0.08}, {2000, "SELL", 2, 110, 0.088}}, {0, 0, 0}, 1019.832, 20},
      {"partial sell keeps average and open time",
       1000,
       {{1000, "BUY", 2, 100, 0}, {2000, "SELL", 0.5, 120, 0}},
       {1.5, 100, 1000},
       860,
       10},
      {"sell caps at the holding", 1000, {{1000, "BUY", 1, 100, 0}, {2000, "SELL", 5, 90, 0}}, {0, 0, 0}, 990, -10},
      {"buy beyond the cash floors it at 0", 50, {{1000, "BUY", 1, 100, 1}}, {1, 100, 1000}, 0, 0},
      {"non-finite fee counts as 0", 1000, {{1000, "BUY", 1, 100, kNaN}}, {1, 100, 1000}, 900, 0},
  };
  for (const auto& c : cases) {
    // Both spellings of the balance key start equal, and a fill must write them together, as the
    // last check of the loop expects.
    Value state = Value::object({{keys::balanceUsdt, c.cash}, {keys::balanceUSDT, c.cash}});
    EXPECT_NEAR(applyAll(true, state, c.fills), c.gross, 1e-9) << c.name;
    expectPosition(state, c.want, c.name);
    EXPECT_NEAR(state.value(keys::balanceUsdt).toDouble(), c.wantCash, 1e-9) << c.name;
    EXPECT_EQ(state.value(keys::balanceUsdt), state.value(keys::balanceUSDT)) << c.name;
  }
}

TEST(RuntimePositionBookTest, SpotSellOfNothingChangesNothing) {
  Value state = Value::object({{keys::contextMarketType, "spot"}, {keys::backtestInitialCapital, 2000}});
  // A deep copy shares nothing with the state, so a write by the book can't show up in both and
  // hide itself.
  const Value before = state.deepCopy();
  EXPECT_DOUBLE_EQ(Book::applyFillToPosition(true, 1000, state, "SELL", kSym, 0.1, 100, 1), 0.0);
  // Not even the starting cash may be seeded by a sell with no holding behind it.
  EXPECT_EQ(state, before);
}

// Unlike a futures reduction, a spot partial sell fills in a missing open time with the fill's own
// time.
TEST(RuntimePositionBookTest, SpotPartialSellOfAHoldingWithoutOpenTimeStampsTheFill) {
  Value state = Value::object({{keys::positionQty(kSym), 2.0}, {keys::positionAvgPrice(kSym), 100.0},
                               {keys::balanceUsdt, 0.0}, {keys::balanceUSDT, 0.0}});
  EXPECT_DOUBLE_EQ(Book::applyFillToPosition(true, 7000, state, "SELL", kSym, 0, 90, 1), -10.0);
  expectPosition(state, {1, 100, 7000}, "partial sell");
}

TEST(RuntimePositionBookTest, SpotBacktestSeedsCashBeforeTheFirstBuy) {
  Value state = Value::object({{keys::contextMarketType, "spot"}, {keys::backtestInitialCapital, 2000}});
  Book::applyFillToPosition(true, 1000, state, "BUY", kSym, 0.5, 100, 3);
  // The initial capital becomes the cash first, then the buy is paid: 2000 - 3 * 100 - 0.5 =
  // 1699.5.
  EXPECT_DOUBLE_EQ(state.value(keys::balanceUSDT).toDouble(), 1699.5);
}

}  // namespace
}  // namespace kw::runtime
