#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_view.h"

namespace kw {

ChartWindowViewBinding ChartWindowViewBinding::of(ChartWindowController& controller) {
  ChartWindowController* c = &controller;
  // The controller outlives the page: the window's scene removes it last.
  return {.model = &controller.model(),
          .interval = &controller.intervalValue(),
          .refreshChartData = [c] { spawn(c->refreshChartData()); },
          .loadMoreHistory = [c] { return c->loadMoreHistory(); },
          .changeInterval = [c](const QString& interval) { spawn(c->changeInterval(interval)); },
          .setViewContext = [c](QWidget* context) { c->setViewContext(context); },
          .commitTradeLine = [c](const JovTradeLineChangeDetails& d) { c->commitTradeLine(d); },
          .removeTradeLine = [c](const JovTradeLineRemoveDetails& d) { c->removeTradeLine(d); }};
}

ChartWindowView* ChartWindowView::forTag(const QString& tag, ChartWindowViewOptions options, QWidget* parent) {
  auto* controller = tryFind<ChartWindowController>(tag);
  if (!controller) return nullptr;
  return new ChartWindowView(ChartWindowViewBinding::of(*controller), std::move(options), parent);
}

}  // namespace kw
