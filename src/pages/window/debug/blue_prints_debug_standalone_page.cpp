#include "pages/window/debug/blue_prints_debug_standalone_page.h"

namespace kw {

BluePrintsDebugStandalonePage* BluePrintsDebugStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new BluePrintsDebugStandalonePage(entry.title(), parent);
}

}  // namespace kw
