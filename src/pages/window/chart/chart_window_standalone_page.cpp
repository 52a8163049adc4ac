#include "pages/window/chart/chart_window_standalone_page.h"

#include "pages/window/chart/chart_window_view.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_page.h"
#include "pages/window/shortcuts/chart_window_shortcut_port.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kw {

namespace {

QString textArgument(const Value& arguments, const QString& key) {
  const Value value = arguments.isMap() ? arguments.value(key) : Value();
  return value.isString() ? value.stringRef().trimmed() : QString();
}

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

std::map<QString, int>& ChartWindowStandalonePage::controllerRefCounts() {
  static std::map<QString, int> counts;
  return counts;
}

int ChartWindowStandalonePage::controllerRefCount(const QString& tag) {
  const auto it = controllerRefCounts().find(tag);
  return it == controllerRefCounts().end() ? 0 : it->second;
}

ChartWindowStandalonePage::Arguments ChartWindowStandalonePage::argumentsOf(const Value& arguments) {
  Arguments out;
  out.symbol = textArgument(arguments, ChartWindowPage::kSymbolKey);
  out.prefix = textArgument(arguments, ChartWindowPage::kPrefixKey);
  out.suffix = textArgument(arguments, ChartWindowPage::kSuffixKey);
  out.type = textArgument(arguments, ChartWindowPage::kTypeKey);
  const Value interval = arguments.isMap() ? arguments.value(ChartWindowPage::kIntervalKey) : Value();
  out.interval = interval.isString() ? interval.stringRef().trimmed() : QStringLiteral("15m");
  const Value mode = arguments.isMap() ? arguments.value(ChartWindowPage::kModeKey) : Value();
  if (mode.isString()) out.mode = mode.stringRef().trimmed();
  out.initialIndicators = ChartWindowPage::readInitialIndicators(
      arguments.isMap() ? arguments.value(ChartWindowPage::kInitialIndicatorsKey) : Value());
  return out;
}

ChartWindowStandalonePage* ChartWindowStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new ChartWindowStandalonePage(argumentsOf(entry.arguments()), entry.title(), parent);
}

ChartWindowStandalonePage::ChartWindowStandalonePage(Arguments arguments, QString title, QWidget* parent)
    : KitWidget(parent), arguments_(std::move(arguments)), title_(std::move(title)) {
  setObjectName(QStringLiteral("chartWindowStandalonePage"));
  if (const std::optional<AppWindowEntry> entry = AppWindowSceneScope::maybeOf(parent)) windowId_ = entry->windowId();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (arguments_.valid()) {
    ensureControllerReady();
    buildChartPage();
  } else {
    buildInvalidPage();
  }
}

ChartWindowStandalonePage::~ChartWindowStandalonePage() {
  lifetime_.release();
  // The view goes before the controller: nothing it holds reads it later.
  delete view_;
  view_ = nullptr;
  if (controllerTag_.isEmpty()) return;
  std::map<QString, int>& counts = controllerRefCounts();
  const auto it = counts.find(controllerTag_);
  const int count = it == counts.end() ? 1 : it->second;
  if (count <= 1) {
    if (it != counts.end()) counts.erase(it);
    auto& registry = ServiceRegistry::instance();
    registry.remove<ChartWindowShortcutPort>(controllerTag_, true);
    // Runs the controller's onClose, which releases its streams and timers.
    registry.remove<ChartWindowController>(controllerTag_, true);
  } else {
    it->second = count - 1;
  }
}

void ChartWindowStandalonePage::ensureControllerReady() {
  if (controller_ != nullptr) return;
  controllerTag_ = ChartWindowController::tagFor(windowId_);
  auto& registry = ServiceRegistry::instance();
  controller_ = registry.tryFind<ChartWindowController>(controllerTag_);
  if (controller_ == nullptr) {
    auto made = std::make_unique<ChartWindowController>(ChartWindowControllerArgs{
        .initialIndicators = arguments_.initialIndicators,
        .interval = arguments_.interval,
        .mode = arguments_.mode,
        .prefix = arguments_.prefix,
        .suffix = arguments_.suffix,
        .symbol = arguments_.symbol,
        .type = arguments_.type,
    });
    // Registering runs its onInit.
    controller_ = &registry.put(std::move(made), {.tag = controllerTag_});
    registry.put<ChartWindowShortcutPort>(std::make_unique<ControllerShortcutPort>(*controller_),
                                          {.tag = controllerTag_});
    // The controller's first-frame step: streams and the first page.
    scheduler().post([controller = controller_, guard = lifetime_.guard()] {
      if (!guard || controller->isClosing()) return;
      spawn([](ChartWindowController* c) -> QCoro::Task<void> {
        try {
          auto ready = c->onReady();
          co_await std::move(ready);
        } catch (...) {
          debugPrint(QStringLiteral("[ChartWindow] first load failed: ") + describeException(std::current_exception()));
        }
      }(controller));
    });
  }
  controllerRefCounts()[controllerTag_] += 1;
  // The registry may delete the controller before the window goes (at
  // exit): the chart over its model goes first.
  controller_->aboutToClose().subscribe(
      [this] {
        delete view_;
        view_ = nullptr;
        controller_ = nullptr;
      },
      lifetime_);
}

void ChartWindowStandalonePage::closeWindow() {
  const QString windowId = windowId_;
  auto* manager = tryFind<AppWindowManagerService>();
  if (windowId.isEmpty() || manager == nullptr) return;
  spawn(manager->closeWindow(windowId));
}

void ChartWindowStandalonePage::buildChartPage() {
  view_ = new ChartWindowView(ChartWindowViewBinding::of(*controller_),
                              {.title = title_, .onClose = [this] { closeWindow(); }}, this);
  view_->setObjectName(QStringLiteral("chartWindowView"));
  layout()->addWidget(view_);
  static_cast<QVBoxLayout*>(layout())->setStretchFactor(view_, 1);
}

ChartWindowChartView* ChartWindowStandalonePage::chartView() const { return view_ ? view_->chartView() : nullptr; }

void ChartWindowStandalonePage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color(KitColorRole::raised));
}

void ChartWindowStandalonePage::buildInvalidPage() {
  titleBar_ = new WindowTitleBar(WindowTitleBarOptions{.leftTitle = title_, .closeAction = [this] { closeWindow(); }});
  titleBar_->setObjectName(QStringLiteral("chartWindowInvalidTitleBar"));
  layout()->addWidget(titleBar_);
  auto* text = new TextWidget({.text = QStringLiteral("chart_window_invalid_params"),
                               .color = KitColorRole::bodyText,
                               .size = 14,
                               .textAlign = TextAlign::center});
  text->setObjectName(QStringLiteral("chartWindowInvalidText"));
  auto* box = static_cast<QVBoxLayout*>(layout());
  box->addStretch(1);
  box->addWidget(text, 0, Qt::AlignHCenter);
  box->addStretch(1);
}

}  // namespace kw
