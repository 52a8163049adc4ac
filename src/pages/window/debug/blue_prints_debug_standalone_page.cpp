#include "pages/window/debug/blue_prints_debug_standalone_page.h"

#include "pages/window/debug/blue_prints_debug_page.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

namespace kw {

BluePrintsDebugStandalonePage* BluePrintsDebugStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new BluePrintsDebugStandalonePage(argumentsOf(entry.arguments()), entry.title(), parent);
}

BluePrintsDebugStandalonePage::BluePrintsDebugStandalonePage(Arguments arguments, const QString& title, QWidget* parent)
    : StrategyRunStandalonePage(std::move(arguments), title.isEmpty() ? QStringLiteral("blueprint_debug") : title,
                                QStringLiteral("bluePrintsDebugStandalonePage"), parent) {
  showRunPage(QStringLiteral("blueprint_debug_window_invalid_params"), QStringLiteral("bluePrintsDebug"), controller_,
              page_);
}

}  // namespace kw
