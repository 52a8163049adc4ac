#include "pages/window/debug/blue_prints_debug_standalone_page.h"

#include "foundation/service_registry.h"
#include "pages/blueprint/index/blueprint_controller.h"
#include "pages/window/debug/blue_prints_debug_page.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

namespace kw {

BluePrintsDebugStandalonePage::Arguments BluePrintsDebugStandalonePage::argumentsOf(const Value& arguments) {
  return BackTestStandalonePage::argumentsOf(arguments, kMissingMargin);
}

BluePrintsDebugStandalonePage* BluePrintsDebugStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new BluePrintsDebugStandalonePage(argumentsOf(entry.arguments()), entry.title(), parent);
}

BluePrintsDebugStandalonePage::BluePrintsDebugStandalonePage(Arguments arguments, const QString& title, QWidget* parent)
    : StandalonePageHost(title.isEmpty() ? QStringLiteral("blueprint_debug") : title,
                         QStringLiteral("bluePrintsDebugStandalonePage"), parent),
      arguments_(std::move(arguments)) {
  // Invalid arguments, or no editor to run the replay: no controller, so
  // nothing starts by itself.
  StrategyRunHost* host = tryFind<BlueprintController>();
  if (!arguments_.valid() || host == nullptr) {
    titleBar_ = showInvalidArguments(QStringLiteral("blueprint_debug_window_invalid_params"),
                                     QStringLiteral("bluePrintsDebug"));
    return;
  }
  ensureControllerReady(*host);
  page_ = new BluePrintsDebugPage(
      *controller_, [this] { requestClose(); }, this);
  page_->setObjectName(QStringLiteral("bluePrintsDebugPage"));
  setContent(page_);
  if (arguments_.autoStart) controller_->requestAutoStart();
}

void BluePrintsDebugStandalonePage::ensureControllerReady(StrategyRunHost& host) {
  if (controller_ != nullptr) return;
  controller_ = &useController<BluePrintsDebugController>(BluePrintsDebugController::tagFor(windowId()), [this, &host] {
    return std::make_unique<BluePrintsDebugController>(arguments_.controllerArgs(), host);
  });
  // The registry may delete the controller before the window goes (at
  // exit): the page over it goes first.
  controller_->aboutToClose().subscribe(
      [this] {
        dropContent();
        page_ = nullptr;
        controller_ = nullptr;
      },
      lifetime());
}

}  // namespace kw
