#include "pages/window/depth/depth_standalone_page.h"

namespace kw {

DepthStandalonePage* DepthStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new DepthStandalonePage(entry.title(), parent);
}

}  // namespace kw
