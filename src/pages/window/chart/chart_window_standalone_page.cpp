#include "pages/window/chart/chart_window_standalone_page.h"

#include "pages/window/chart/chart_window_view.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_page.h"
#include "pages/window/shortcuts/chart_window_shortcut_port.h"

namespace kw {

namespace {

// What the window shortcuts reach of a chart window: its controller's chart.
class ControllerShortcutPort : public ChartWindowShortcutPort {
 public:
  explicit ControllerShortcutPort(ChartWindowController& controller) : controller_(controller) {}
  ChartWindowModel& chart() override { return controller_.model(); }
  QCoro::Task<void> refreshChartData() override { return controller_.refreshChartData(); }

 private:
  ChartWindowController& controller_;
};

}  // namespace

ChartWindowStandalonePage::Arguments ChartWindowStandalonePage::argumentsOf(const Value& arguments) {
  Arguments out;
  out.symbol = textArgument(arguments, ChartWindowPage::kSymbolKey);
  out.prefix = textArgument(arguments, ChartWindowPage::kPrefixKey);
  out.suffix = textArgument(arguments, ChartWindowPage::kSuffixKey);
  out.type = textArgument(arguments, ChartWindowPage::kTypeKey);
  const Value interval = arguments.isMap() ? arguments.value(ChartWindowPage::kIntervalKey) : Value();
  out.interval = interval.isString() ? interval.stringRef().trimmed() : QStringLiteral("15m");
  out.mode = optionalTextArgument(arguments, ChartWindowPage::kModeKey);
  out.initialIndicators = ChartWindowPage::readInitialIndicators(
      arguments.isMap() ? arguments.value(ChartWindowPage::kInitialIndicatorsKey) : Value());
  return out;
}

ChartWindowStandalonePage* ChartWindowStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new ChartWindowStandalonePage(argumentsOf(entry.arguments()), entry.title(), parent);
}

ChartWindowStandalonePage::ChartWindowStandalonePage(Arguments arguments, QString title, QWidget* parent)
    : StandalonePageHost(std::move(title), QStringLiteral("chartWindowStandalonePage"), parent),
      arguments_(std::move(arguments)) {
  if (arguments_.valid()) {
    ensureControllerReady();
    buildChartPage();
  } else {
    titleBar_ = showInvalidArguments(QStringLiteral("chart_window_invalid_params"), QStringLiteral("chartWindow"));
  }
}

void ChartWindowStandalonePage::ensureControllerReady() {
  if (controller_ != nullptr) return;
  const QString tag = ChartWindowController::tagFor(windowId());
  controller_ = &useController<ChartWindowController>(
      tag,
      [this] {
        return std::make_unique<ChartWindowController>(ChartWindowControllerArgs{
            .initialIndicators = arguments_.initialIndicators,
            .interval = arguments_.interval,
            .mode = arguments_.mode,
            .prefix = arguments_.prefix,
            .suffix = arguments_.suffix,
            .symbol = arguments_.symbol,
            .type = arguments_.type,
        });
      },
      [this, tag](ChartWindowController& controller) {
        auto& registry = ServiceRegistry::instance();
        registry.put<ChartWindowShortcutPort>(std::make_unique<ControllerShortcutPort>(controller), {.tag = tag});
        removeWithController([tag] { ServiceRegistry::instance().remove<ChartWindowShortcutPort>(tag, true); });
        // The controller's first-frame step: streams and the first page.
        scheduler().post([controller = &controller, guard = lifetime().guard()] {
          if (!guard || controller->isClosing()) return;
          spawn([](ChartWindowController* c) -> QCoro::Task<void> {
            try {
              auto ready = c->onReady();
              co_await std::move(ready);
            } catch (...) {
              debugPrint(QStringLiteral("[ChartWindow] first load failed: ") +
                         describeException(std::current_exception()));
            }
          }(controller));
        });
      });
  // The registry may delete the controller before the window goes (at
  // exit): the chart over its model goes first.
  controller_->aboutToClose().subscribe(
      [this] {
        dropContent();
        view_ = nullptr;
        controller_ = nullptr;
      },
      lifetime());
}

void ChartWindowStandalonePage::buildChartPage() {
  view_ = new ChartWindowView(ChartWindowViewBinding::of(*controller_),
                              {.title = title(), .onClose = [this] { requestClose(); }}, this);
  view_->setObjectName(QStringLiteral("chartWindowView"));
  setContent(view_);
}

ChartWindowChartView* ChartWindowStandalonePage::chartView() const { return view_ ? view_->chartView() : nullptr; }

}  // namespace kw
