/*
 * Turns fills into position changes in the state map and returns the gross pnl of whatever each
 * one closed. Futures fills either extend a signed position, averaging the price, or work against
 * it, which reduces, closes or reverses it. Spot fills take a separate path that also moves cash
 * and never goes short. Both read the old quantity and average before writing, because the pnl
 * depends on the values being replaced.
 */
#include "blueprint_core/services/runtime/matching/runtime_position_book.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_execution_config.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <algorithm>
#include <cmath>

namespace kw::runtime {
namespace {

constexpr double kEps = RuntimePositionBook::kFlatEpsilon;

bool isBuy(const QString& side) { return side.toUpper() == QStringLiteral("BUY"); }

bool usableFill(double fillPrice, double fillQuantity) {
  return std::isfinite(fillPrice) && std::isfinite(fillQuantity) && fillQuantity > 0.0;
}

double sign(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

// A symbol's position keys, each formed once: a normalised symbol is one
// kept text, which nodeKey knows by its block.
Key avgPriceKey(const QString& symbol) { return nodeKey(&keys::positionAvgPrice, symbol); }
Key openTimeKey(const QString& symbol) { return nodeKey(&keys::positionOpenTimeMs, symbol); }

void writePosition(Value& state, const QString& symbol, double quantity, double avgPrice) {
  state.insert(nodeKey(&keys::positionQty, symbol), quantity);
  state.insert(avgPriceKey(symbol), avgPrice);
}

void writeOpenTime(Value& state, const QString& symbol, qint64 openTimeMs) {
  state.insert(openTimeKey(symbol), openTimeMs);
}

}  // namespace

double RuntimePositionBook::positionQuantity(const Value& state, const QString& symbol) {
  return RuntimeExecutionConfig::stateReal(state, nodeKey(&keys::positionQty, symbol), 0.0);
}

double RuntimePositionBook::applyFillToPosition(bool spot, qint64 executionTimeMs, Value& state,
                                                const QString& side, const QString& symbol, double fee,
                                                double fillPrice, double fillQuantity) {
  if (spot) return applyFillToSpotPosition(executionTimeMs, state, side, symbol, fee, fillPrice, fillQuantity);
  if (!usableFill(fillPrice, fillQuantity)) return 0.0;

  const double held = positionQuantity(state, symbol);
  // Without a stored average the fill price stands in, so closing such a position realises 0
  // rather than a pnl measured from 0.
  const double avg = RuntimeExecutionConfig::stateReal(state, avgPriceKey(symbol), fillPrice);
  const double signedFill = (isBuy(side) ? 1.0 : -1.0) * fillQuantity;
  const double next = held + signedFill;

  // A holding within the epsilon counts as flat and takes the opening path below, whatever its
  // sign.
  if (std::abs(held) > kEps && sign(signedFill) != sign(held)) {
    // Only the part held can be closed. Long 2 at 100, a sell of 5 at 110 closes 2 for a gross of
    // 20 and leaves -3 at 110, opened now.
    const double closed = std::min(std::abs(held), fillQuantity);
    const double gross = held > 0.0 ? (fillPrice - avg) * closed : (avg - fillPrice) * closed;
    if (std::abs(next) > kEps && sign(next) != sign(held)) {
      writePosition(state, symbol, next, fillPrice);
      writeOpenTime(state, symbol, executionTimeMs);
    } else if (std::abs(next) > kEps) {
      // Reducing keeps both the average and the open time; only the quantity changes.
      writePosition(state, symbol, next, avg);
    } else {
      // Writes an exact 0, so a rounding residue does not linger in the state.
      writePosition(state, symbol, 0.0, 0.0);
      writeOpenTime(state, symbol, 0);
    }
    return gross;
  }

  const double nextAbs = std::abs(next);
  // Weighted by magnitudes, so shorts average the same way as longs: 1 at 100 plus 3 at 120 gives
  // 460 / 4 = 115.
  const double nextAvg = nextAbs > kEps ? (std::abs(held) * avg + fillQuantity * fillPrice) / nextAbs : 0.0;
  writePosition(state, symbol, next, nextAvg);
  // Only a fill that starts from flat sets the open time; later additions keep it.
  if (std::abs(held) <= kEps && nextAbs > kEps) writeOpenTime(state, symbol, executionTimeMs);
  return 0.0;
}

double RuntimePositionBook::applyFillToSpotPosition(qint64 executionTimeMs, Value& state, const QString& side,
                                                    const QString& symbol, double fee, double fillPrice,
                                                    double fillQuantity) {
  if (!usableFill(fillPrice, fillQuantity)) return 0.0;
  if (!std::isfinite(fee)) fee = 0.0;

  const double held = std::max(positionQuantity(state, symbol), 0.0);
  const double avg = RuntimeExecutionConfig::stateReal(state, avgPriceKey(symbol), fillPrice);

  if (isBuy(side)) {
    const double cash = RuntimeExecutionConfig::resolveSpotCashBalance(state);
    const double next = held + fillQuantity;
    const double nextAvg = next > kEps ? (avg * held + fillPrice * fillQuantity) / next : 0.0;
    // The fee is taken from cash and stays out of the average price, so the pnl returned by a
    // later sell is gross of it.
    RuntimeExecutionConfig::writeSpotCashBalance(state, std::max(cash - (fee + fillPrice * fillQuantity), 0.0));
    writePosition(state, symbol, next, nextAvg);
    if (held <= kEps && next > kEps) writeOpenTime(state, symbol, executionTimeMs);
    return 0.0;
  }

  const double sold = std::min(fillQuantity, held);
  // With nothing to sell the call ends before any write, so cash is not charged the fee either.
  if (sold <= kEps) return 0.0;
  const double cash = RuntimeExecutionConfig::resolveSpotCashBalance(state);
  const double remaining = std::max(held - sold, 0.0);
  const bool open = remaining > kEps;
  // Uses the quantity actually sold: holding 2, a sell of 5 at 110 with a fee of 1 adds 219 to
  // cash.
  RuntimeExecutionConfig::writeSpotCashBalance(state, cash + sold * fillPrice - fee);
  writePosition(state, symbol, remaining, open ? avg : 0.0);
  // A partial sell keeps the stored open time, with this fill's time as the fallback; a full one
  // resets it to 0.
  writeOpenTime(state, symbol, open ? toInt(state.value(openTimeKey(symbol)), executionTimeMs) : 0);
  return (fillPrice - avg) * sold;
}

}  // namespace kw::runtime
