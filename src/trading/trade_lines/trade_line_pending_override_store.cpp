#include "trading/trade_lines/trade_line_pending_override_store.h"

#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "trading/trade_lines/trade_line_facade.h"
#include "trading/trade_lines/trade_line_order_gateway.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

bool isKeptType(JovTradeLineType type) {
  return type == JovTradeLineType::limitOrder || type == JovTradeLineType::takeProfit ||
         type == JovTradeLineType::stopLoss;
}

QString symbolOf(const TradeLineEntity& entity) {
  return GeneralUtils::normalizeSymbolPair(Value(OrderRows::firstText(entity.row, {"rawSymbol", "symbol"})));
}

bool matchesNonEmptyValue(const TradeLineEntity& a, const TradeLineEntity& b,
                          std::initializer_list<const char*> keys) {
  const QString left = OrderRows::firstText(a.row, keys);
  return !left.isEmpty() && left == OrderRows::firstText(b.row, keys);
}

}  // namespace

TradeLinePendingOverrideStore::TradeLinePendingOverrideStore(QString scope,
                                                             std::shared_ptr<TradeLineOrderGateway> gateway,
                                                             OpenOrderLookup lookup)
    : scope_(std::move(scope)),
      gateway_(gateway ? std::move(gateway) : OrderServiceTradeLineOrderGateway::shared()),
      lookup_(lookup ? std::move(lookup) : [](const JovTradeLine& line, const TradeLineQuery& query) {
        // Pointing a line at a pending price only shows it: the drawing
        // rules find the order as the chart drew it.
        return TradeLineFacade::resolveOpenOrder(line, query, TradeLineResolvePurpose::display);
      }) {}

QString TradeLinePendingOverrideStore::resolveOverrideKey(const JovTradeLine& line) {
  const QString group = line.groupKey.trimmed();
  return enumText(line.type) + u'|' + (group.isEmpty() ? line.label.trimmed() : group);
}

void TradeLinePendingOverrideStore::erase(const QString& key) {
  overrides_.erase(std::remove_if(overrides_.begin(), overrides_.end(),
                                  [&key](const Override& entry) { return entry.key == key; }),
                   overrides_.end());
  expiries_.erase(key);
}

void TradeLinePendingOverrideStore::pruneExpired() {
  if (overrides_.empty()) return;
  const qint64 now = clock().nowMs();
  std::vector<QString> expired;
  for (const auto& [key, expiry] : expiries_) {
    if (expiry <= now) expired.push_back(key);
  }
  for (const QString& key : expired) erase(key);
}

std::vector<JovTradeLine> TradeLinePendingOverrideStore::apply(std::vector<JovTradeLine> lines,
                                                               const TradeLineQuery& query) {
  pruneExpired();
  if (overrides_.empty()) return lines;
  std::vector<QString> drops;
  const auto samePrice = [](double a, double b) { return std::abs(a - b) < 1e-8; };
  for (const Override& entry : overrides_) {
    const QString& key = entry.key;
    const JovTradeLine& pending = entry.line;
    std::vector<size_t> positions;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (resolveOverrideKey(lines[i]) == key) positions.push_back(i);
    }
    if (positions.empty()) {
      if (!pending.visible || (entry.settled && pending.type == JovTradeLineType::limitOrder)) {
        // An answered order no longer listed: cancelled, or placed again
        // under another key whose own line shows the exchange's price. (A
        // moved leg is placed again and listed later: its line waits.)
        drops.push_back(key);
      } else if (gateway_->shouldSuppressPendingTradeLineOverride(pending, query.mode.value_or(QString()),
                                                                  query.symbol, query.marketType)) {
        debugPrint(QStringLiteral("[TradeLine][override][drop-after-cancel][") + scope_ + QStringLiteral("] key=") +
                   key + QStringLiteral(" line=") + enumName(pending.type) + u'(' + pending.label + u'@' +
                   QString::number(pending.price, 'g', 12) + u')');
        drops.push_back(key);
      } else {
        lines.push_back(pending);
      }
      continue;
    }
    // The line that stays: the first already at the dragged price (the
    // exchange confirmed it), else the first, replaced by the override.
    size_t kept = positions.front();
    bool confirmed = false;
    if (pending.visible) {
      for (size_t position : positions) {
        if (samePrice(lines[position].price, pending.price)) {
          kept = position;
          confirmed = true;
          break;
        }
      }
      // The exchange's row moved off the old price, to a price of its own
      // choosing: the lists show it from now on.
      if (!confirmed && entry.originPrice && !samePrice(*entry.originPrice, pending.price)) {
        confirmed = std::none_of(positions.begin(), positions.end(), [&](size_t position) {
          return samePrice(lines[position].price, *entry.originPrice);
        });
      }
    }
    if (confirmed) {
      drops.push_back(key);
    } else {
      lines[kept] = pending;
    }
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
      if (*it != kept) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*it));
    }
  }
  for (const QString& key : drops) erase(key);
  return lines;
}

void TradeLinePendingOverrideStore::remember(const std::optional<JovTradeLine>& previousLine,
                                             const JovTradeLine& nextLine) {
  if (!isKeptType(nextLine.type)) return;
  const QString key = resolveOverrideKey(previousLine.value_or(nextLine));
  if (key.isEmpty()) return;
  const auto found = std::find_if(overrides_.begin(), overrides_.end(),
                                  [&key](const Override& entry) { return entry.key == key; });
  const std::optional<double> origin =
      previousLine ? std::optional<double>(previousLine->price) : std::optional<double>();
  if (found != overrides_.end()) {
    found->line = nextLine;
    if (!found->originPrice) found->originPrice = origin;
  } else {
    overrides_.push_back({key, nextLine, origin});
  }
  expiries_[key] = clock().nowMs() + kLifetimeMs;
}

void TradeLinePendingOverrideStore::clear(const JovTradeLine& line) { erase(resolveOverrideKey(line)); }

void TradeLinePendingOverrideStore::settle(const JovTradeLine& previousLine) {
  const QString key = resolveOverrideKey(previousLine);
  for (Override& entry : overrides_) {
    if (entry.key == key) entry.settled = true;
  }
}

void TradeLinePendingOverrideStore::dispose() {
  overrides_.clear();
  expiries_.clear();
}

bool TradeLinePendingOverrideStore::isSameSpotOpenOrderTradeLineTarget(const TradeLineEntity& resolved,
                                                                       const TradeLineEntity& row) {
  const QString account = resolved.accountKey();
  if (account.isEmpty() || account != row.accountKey()) return false;
  const QString symbol = symbolOf(resolved);
  if (symbol.isEmpty() || symbol != symbolOf(row)) return false;
  return matchesNonEmptyValue(resolved, row, {"groupKey"}) || matchesNonEmptyValue(resolved, row, {"orderId", "ordId"}) ||
         matchesNonEmptyValue(resolved, row, {"clientOrderId", "clOrdId"}) ||
         matchesNonEmptyValue(resolved, row, {"algoId"}) ||
         matchesNonEmptyValue(resolved, row, {"clientAlgoId", "algoClOrdId"});
}

void TradeLinePendingOverrideStore::syncPendingSpotOpenOrderTradeLineOverrides(
    const std::vector<JovTradeLine>& lines, const TradeLineQuery& query, const TradeLineEntity& row,
    std::optional<double> stopLossPrice, std::optional<double> takeProfitPrice) {
  if (!stopLossPrice && !takeProfitPrice) return;
  const std::vector<JovTradeLine> current = lines;
  const auto applyOverride = [&](JovTradeLineType type, double price) {
    std::vector<JovTradeLine> selected;
    if (lookup_) {
      for (const JovTradeLine& line : current) {
        if (line.type != type) continue;
        const std::optional<TradeLineEntity> resolved = lookup_(line, query);
        if (resolved && isSameSpotOpenOrderTradeLineTarget(*resolved, row)) selected.push_back(line);
      }
    }
    if (selected.empty()) return;
    for (const JovTradeLine& line : selected) clear(line);
    const JovTradeLine& first = selected.front();
    // A leg being removed keeps its line hidden until the lists drop it.
    const JovTradeLine next = price > 0 ? first.copyWith({.price = price, .visible = true})
                                        : first.copyWith({.price = 0.0, .visible = false});
    remember(first, next);
  };
  if (takeProfitPrice) applyOverride(JovTradeLineType::takeProfit, *takeProfitPrice);
  if (stopLossPrice) applyOverride(JovTradeLineType::stopLoss, *stopLossPrice);
}

}  // namespace kw
