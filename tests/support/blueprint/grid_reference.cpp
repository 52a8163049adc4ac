#include "support/blueprint/grid_reference.h"

#include <algorithm>
#include <cmath>

namespace kw::test {
namespace {

constexpr double kFlat = 1e-7;

struct Bands {
  double upper = 0.0;
  double middle = 0.0;
  double lower = 0.0;
};

// Mean and population deviation of the `period` values ending at `end`
// (fewer at the start of the window), summed oldest first.
Bands bandsAt(const double* window, int end, int period) {
  const int n = std::min(std::max(period, 1), end + 1);
  const double* first = window + end + 1 - n;
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += first[k];
  const double mean = sum / n;
  double squares = 0.0;
  for (int k = 0; k < n; ++k) squares += (first[k] - mean) * (first[k] - mean);
  const double deviation = std::sqrt(squares / n);
  return {mean + 2.0 * deviation, mean, mean - 2.0 * deviation};
}

// The band series over the window, as the indicator node publishes it
// (the conditions read its newest element), carried from the previous bar:
// once the window slides, an element with a full period sees the same values
// as its neighbour did a bar ago, and only the short windows at the start
// and the newest element are computed again.
void advanceBandSeries(const double* window, int length, bool slid, int period, std::vector<Bands>& series) {
  if (slid) {
    series.erase(series.begin());
    const int shortWindows = std::min(std::max(period, 1) - 1, length - 1);
    for (int j = 0; j < shortWindows; ++j) series[static_cast<size_t>(j)] = bandsAt(window, j, period);
  }
  series.push_back(bandsAt(window, length - 1, period));
}

struct Book {
  double qty = 0.0;
  double avgPrice = 0.0;
};

// One fill into the futures book; returns the gross pnl of what it closed.
double applyFill(Book& book, bool buy, double price, double quantity) {
  const double signedQty = buy ? quantity : -quantity;
  const double after = book.qty + signedQty;
  const bool reduces = std::abs(book.qty) > kFlat && (signedQty > 0) != (book.qty > 0);
  if (reduces) {
    const double closed = std::min(std::abs(book.qty), quantity);
    const double gross = book.qty > 0 ? (price - book.avgPrice) * closed : (book.avgPrice - price) * closed;
    if (std::abs(after) > kFlat && (after > 0) != (book.qty > 0)) {
      book = {after, price};
    } else if (std::abs(after) > kFlat) {
      book.qty = after;
    } else {
      book = {};
    }
    return gross;
  }
  const double held = std::abs(book.qty) > kFlat ? book.avgPrice : price;
  book.avgPrice = std::abs(after) > kFlat ? (std::abs(book.qty) * held + quantity * price) / std::abs(after) : 0.0;
  book.qty = after;
  return 0.0;
}

// `tradeNet` collects the open trade's net pnl until the trade ends.
void accumulate(GridReferenceStats& stats, double& tradeNet, double base, double fee, double net, double before,
                double after) {
  stats.realizedPnl += net;
  stats.totalFees += fee;
  stats.equity = stats.realizedPnl + base;
  stats.equityPeak = std::max(stats.equityPeak, stats.equity);
  const double peak = stats.equityPeak;
  const double drawdown =
      std::abs(peak) > kFlat ? std::clamp((peak - stats.equity) / std::abs(peak) * 100.0, 0.0, 100.0) : 0.0;
  stats.maxDrawdownPct = std::max(stats.maxDrawdownPct, drawdown);
  const bool wasOpen = std::abs(before) > kFlat;
  const bool isOpen = std::abs(after) > kFlat;
  if (wasOpen || isOpen) tradeNet += net;
  if (!wasOpen) return;
  if (isOpen && (after > 0) == (before > 0)) return;
  if (tradeNet > 0) stats.winTrades += 1.0;
  if (tradeNet < 0) stats.lossTrades += 1.0;
  tradeNet = 0.0;
}

}  // namespace

GridReferenceResult runGridReference(std::span<const double> open, std::span<const double> close,
                                     std::int64_t bars, const GridReferenceSettings& settings) {
  const auto total = static_cast<std::int64_t>(close.size());
  if (bars < 0 || bars > total) bars = total;
  // The default backtest capital and leverage; with no capital key in the
  // state, equity is measured on the capital itself, not on the margin.
  const double leverage = 10.0;
  const double margin = 10000.0 / leverage;
  const double equityBase = 10000.0;

  GridReferenceResult out;
  Book book;
  GridReferenceStats& stats = out.stats;
  stats.equity = stats.equityPeak = equityBase;
  double tradeNet = 0.0;
  bool buyBefore = false;
  bool exitBefore = false;
  std::vector<Bands> series;

  for (std::int64_t i = 0; i < bars; ++i) {
    const std::int64_t first = std::max<std::int64_t>(0, i + 1 - settings.window);
    const int length = static_cast<int>(i + 1 - first);
    advanceBandSeries(close.data() + first, length, first > 0, settings.period, series);
    const Bands& bands = series.back();
    const double buyLevel = bands.middle - (bands.middle - bands.lower) * 0.5;
    const double sellLevel = bands.middle + (bands.upper - bands.middle) * 0.5;
    const double last = close[static_cast<size_t>(i)];
    const bool flat = std::abs(book.qty) <= kFlat;
    const bool buyCondition = flat && last <= buyLevel && buyLevel > 0;
    const bool exitCondition = !flat && last >= sellLevel && sellLevel > 0;
    const bool buyEdge = buyCondition && !buyBefore;
    const bool exitEdge = exitCondition && !exitBefore;
    buyBefore = buyCondition;
    exitBefore = exitCondition;
    if (!buyEdge && !exitEdge) continue;

    double quantity = 0.0;
    if (buyEdge) {
      const double balance = margin + stats.realizedPnl;
      const double capital = balance > kFlat ? std::max(balance, 0.0) * leverage : 0.0;
      const double value = capital * std::clamp(settings.entryPercent, 0.0, 100.0) / 100.0;
      quantity = last > 0 ? std::abs(value / last) : 0.0;
    } else {
      quantity = std::abs(book.qty);
    }
    if (quantity <= kFlat) continue;  // refused by the order validation

    // A market order fills at the next bar's open, or the current one's at
    // the end of the series.
    const auto next = static_cast<size_t>(i + 1);
    double price = last;
    if (next < open.size() && open[next] > 0)
      price = open[next];
    else if (open[static_cast<size_t>(i)] > 0)
      price = open[static_cast<size_t>(i)];
    const double fee = quantity * price * settings.takerFeeBps / 10000.0;
    const double before = book.qty;
    const double gross = applyFill(book, buyEdge, price, quantity);
    const double net = gross - fee;
    accumulate(stats, tradeNet, equityBase, fee, net, before, book.qty);
    out.fills.push_back({i, buyEdge, quantity, price, fee, net});
  }
  stats.positionQty = book.qty;
  stats.positionAvgPrice = book.avgPrice;
  return out;
}

}  // namespace kw::test
