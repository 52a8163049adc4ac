#pragma once

#include "foundation/observable.h"
#include "pages/window/shortcuts/market_price_shortcut_bridge.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kw {

// One market list's hold on the market-price commands: it installs the
// handlers for the row selected there and takes them back when the list
// goes. The bridge's map is application-wide and outlives any list, so a
// key pressed after the list is gone must not reach it: each handler does
// nothing once its owner is gone, and the owner empties the map on the way
// out while the map is still the one it installed (a newer one from another
// list stays).
class MarketPriceShortcutTarget {
 public:
  using Action = MarketPriceShortcutBridge::Action;

  MarketPriceShortcutTarget() = default;
  MarketPriceShortcutTarget(const MarketPriceShortcutTarget&) = delete;
  MarketPriceShortcutTarget& operator=(const MarketPriceShortcutTarget&) = delete;
  ~MarketPriceShortcutTarget();

  // Replaces the bridge's whole map by these commands; `before` runs ahead
  // of each one (a list closes its open menu there).
  void install(std::vector<std::pair<QString, Action>> commands, std::function<void()> before = {});
  // Empties the bridge's map when it is still this owner's.
  void clear();
  // The bridge holds this owner's map.
  bool isInstalled() const;

 private:
  std::shared_ptr<const MarketPriceShortcutBridge::Handlers> installed_;
  Lifetime lifetime_;
};

}  // namespace kw
