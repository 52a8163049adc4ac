#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_standalone_page.h"

namespace kw {

BlueprintTradeMountStandalonePage* BlueprintTradeMountStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new BlueprintTradeMountStandalonePage(entry.title(), parent);
}

}  // namespace kw
