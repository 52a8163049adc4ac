#pragma once

#include "pages/window/shortcuts/shortcut_bridge.h"

#include <QString>

#include <optional>

namespace kw {

// The selected row or card of a market price list.
class MarketPriceShortcutBridge : public detail::ShortcutBridge<MarketPriceShortcutBridge> {
  friend class detail::ShortcutBridge<MarketPriceShortcutBridge>;

 public:
  // The commands of the "market_price" scope.
  static inline const QString kChartOpen = QStringLiteral("market_price.chart.open");
  static inline const QString kDepthOpen = QStringLiteral("market_price.depth.open");
  static inline const QString kFavoriteToggle = QStringLiteral("market_price.favorite.toggle");
  static inline const QString kSortPrice = QStringLiteral("market_price.sort.price");
  static inline const QString kSortChange = QStringLiteral("market_price.sort.change");
  static inline const QString kSortVolume = QStringLiteral("market_price.sort.volume");

 private:
  static ShortcutBridgeHandlers& state();
};

// The label of the command's shortcut in the page's scope, for its menu
// entries and tooltips; none without a shortcut service or a binding there.
std::optional<QString> marketPriceShortcutLabel(const QString& commandId);
// A sort entry's shortcut text: the command's label, a space and the arrow
// of the active sort ("↑", "↓"); the bare label or arrow when the other is
// missing; empty without either.
QString marketPriceSortShortcutText(const QString& commandId, const std::optional<QString>& arrow);

}  // namespace kw
