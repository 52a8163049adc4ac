#pragma once

#include "jov_view_chart/core/jov_trade_line.h"
#include "trading/trade_lines/trade_line_entity.h"
#include "trading/trade_lines/trade_line_query.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kw {

class TradeLineOrderGateway;

// The dragged or removed lines a chart shows until the exchange confirms
// them, kept per scope ("home", "window"). Each stays laid over the lines
// built from the order lists until a built line reaches its price or leaves
// the price it had before (the exchange's row arrived), its order is
// reported cancelled or (an order's limit line), once its change was
// answered, no longer listed, or 12 s pass.
class TradeLinePendingOverrideStore {
 public:
  static constexpr qint64 kLifetimeMs = 12'000;

  // The open order a line stands for, as the chart would draw it.
  using OpenOrderLookup =
      std::function<std::optional<TradeLineEntity>(const JovTradeLine& line, const TradeLineQuery& query)>;

  // Without a gateway the order service's is used; without a lookup the
  // trade-line facade's, as the chart draws the lines.
  explicit TradeLinePendingOverrideStore(QString scope, std::shared_ptr<TradeLineOrderGateway> gateway = {},
                                         OpenOrderLookup lookup = {});

  const QString& scope() const { return scope_; }
  void setOpenOrderLookup(OpenOrderLookup lookup) { lookup_ = std::move(lookup); }

  // The built lines with the overrides laid over them; drops the overrides
  // that expired, were confirmed or whose order was cancelled.
  std::vector<JovTradeLine> apply(std::vector<JovTradeLine> lines, const TradeLineQuery& query);
  // Keeps nextLine under previousLine's key (nextLine's without one), so the
  // built line that still has the old price is found again. Entry lines are
  // never kept.
  void remember(const std::optional<JovTradeLine>& previousLine, const JovTradeLine& nextLine);
  void clear(const JovTradeLine& line);
  // The change of the line (keyed as the line before it) was answered: its
  // order, once the lists no longer hold it, has nothing left to show.
  void settle(const JovTradeLine& previousLine);
  // Shows a spot order's pending take-profit and stop-loss (a price of 0 or
  // less hides that leg's line) until the lists catch up.
  void syncPendingSpotOpenOrderTradeLineOverrides(const std::vector<JovTradeLine>& lines, const TradeLineQuery& query,
                                                  const TradeLineEntity& row, std::optional<double> stopLossPrice,
                                                  std::optional<double> takeProfitPrice);
  // Forgets everything.
  void dispose();

  // Type, then the trimmed group key, else the trimmed label.
  static QString resolveOverrideKey(const JovTradeLine& line);
  static bool isSameSpotOpenOrderTradeLineTarget(const TradeLineEntity& resolved, const TradeLineEntity& row);
  size_t size() const { return overrides_.size(); }

 private:
  void pruneExpired();
  void erase(const QString& key);

  QString scope_;
  std::shared_ptr<TradeLineOrderGateway> gateway_;
  OpenOrderLookup lookup_;
  struct Override {
    QString key;
    JovTradeLine line;
    // The price of the line the override replaces, as the lists had it.
    std::optional<double> originPrice;
    bool settled = false;
  };
  // In the order they were remembered; expiries_ holds the same keys.
  std::vector<Override> overrides_;
  std::map<QString, qint64> expiries_;
};

}  // namespace kw
