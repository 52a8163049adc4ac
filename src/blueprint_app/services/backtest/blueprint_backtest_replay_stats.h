#pragma once
// The replay worker's account figures, kept in the runtime state after every
// bar, and the small state delta a progress report carries.
#include "foundation/value.h"

#include <QString>

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kw::backtest_replay {

// A number truncated; a text trimmed and read as a decimal integer;
// anything else (a fraction's text too) the fallback.
qint64 toInt(const Value& value, qint64 fallback);
// A number; a text trimmed and read as a real; anything else the fallback.
double toDouble(const Value& value, double fallback = 0.0);
// The finite numbers of a list or series; anything else gives none.
std::vector<double> toDoubleList(const Value& value);

bool isSpotBacktestRuntime(const Value& state);
// Margin over leverage: margin (default the capital, 10000) clamped to
// 10..1e9, leverage (default 10) clamped to 1..125.
double resolveBacktestConfiguredMargin(const Value& state);
double resolveBacktestEquityBase(const Value& state);

// How far a symbol's close series has been read for its current price: the
// closes before `scanned`, the first non-finite one among them at
// `firstNonFinite`. A replay keeps one per symbol for its run, so a bar
// reads only the closes it has not read yet; another series under the key
// starts it again. The series is held, so no other one takes its place.
struct BacktestPriceCursor {
  Value series;
  size_t size = 0;
  size_t scanned = 0;
  size_t firstNonFinite = std::numeric_limits<size_t>::max();
};
// The keys a position's figures are read from, made once per "qty" key met.
struct BacktestPositionKeys {
  QString qtyKey;  // the state key it was made for
  Key qty;
  Key avgPrice;
  Key close;
  Key series;
  QString symbol;
  BacktestPriceCursor* price = nullptr;  // the cursor's entry for the symbol
};
// Where a report's figure stood among the state's entries when last found,
// and the state's own text of its key there, held, so that its characters
// stay: while the entry at that place has that very text, it is the
// figure's (a map's keys are distinct), and no key is hashed or looked for.
struct BacktestFigurePlace {
  size_t at = std::numeric_limits<size_t>::max();
  QString key;
};
struct BacktestReplayCursor {
  // Node-based, so that a position's keys point into it for the run.
  std::unordered_map<QString, BacktestPriceCursor, QStringHasher> prices;
  std::vector<std::unique_ptr<BacktestPositionKeys>> positions;
  // The market type text last read and whether it is spot.
  QString marketType;
  bool marketTypeRead = false;
  bool spot = false;
  // The places of a report's eleven figures.
  std::array<BacktestFigurePlace, 11> figures;
};

// The functions taking a cursor give what they give without one; with one
// they read the keys and texts a replay repeats every bar only once.
double resolveBacktestCurrentPrice(const Value& state, const QString& symbol, BacktestReplayCursor* cursor = nullptr);
double resolveBacktestSymbolUnrealizedPnl(const Value& state, const QString& symbol,
                                          BacktestReplayCursor* cursor = nullptr);
double resolveBacktestAggregateUnrealizedPnl(const Value& state, BacktestReplayCursor* cursor = nullptr);
// Writes the "stats.*" figures into the state in place; returns the equity.
double updateRealtimeBacktestStats(Value& state, BacktestReplayCursor* cursor = nullptr);

// The eleven figures, the scene payload and every "position." key.
Value buildReplayProgressRuntimeState(const Value& state, const std::optional<Value>& scenePayload,
                                      BacktestReplayCursor* cursor = nullptr);

}  // namespace kw::backtest_replay
