#include "pages/window/chart/chart_window_standalone_page.h"

namespace kw {

ChartWindowStandalonePage* ChartWindowStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new ChartWindowStandalonePage(entry.title(), parent);
}

}  // namespace kw
