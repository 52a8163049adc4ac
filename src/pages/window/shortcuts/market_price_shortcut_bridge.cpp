#include "pages/window/shortcuts/market_price_shortcut_bridge.h"

#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "shell/shortcuts/shortcut_hint_service.h"

namespace kw {

ShortcutBridgeHandlers& MarketPriceShortcutBridge::state() {
  static ShortcutBridgeHandlers handlers;
  return handlers;
}

std::optional<QString> marketPriceShortcutLabel(const QString& commandId) {
  return ShortcutHintService::commandLabel(commandId, std::vector<ShortcutScope>{WindowShortcutScopes::marketPrice()});
}

QString marketPriceSortShortcutText(const QString& commandId, const std::optional<QString>& arrow) {
  const QString label = marketPriceShortcutLabel(commandId).value_or(QString());
  if (!arrow || arrow->isEmpty()) return label;
  return label.isEmpty() ? *arrow : label + QLatin1Char(' ') + *arrow;
}

}  // namespace kw
