#include "pages/main/controllers/main_controller.h"

#include "pages/main/controllers/extension_controller.h"

namespace kw {

const QStringList& MainController::tabRoutes() {
  static const QStringList routes{QStringLiteral("/home"), QStringLiteral("/marketTrade"),
                                  QStringLiteral("/bluePrint"), QStringLiteral("/market"),
                                  QStringLiteral("/analysis")};
  return routes;
}

void MainController::setActiveNavIndex(int index) {
  if (index < 0 || index >= tabRoutes().size() || index == activeIndex_) return;
  activeIndex_ = index;
  nav_.emit(index);
  if (tabRoutes().at(index) == QStringLiteral("/market")) refreshMarketOnEnter();
}

void MainController::syncActiveIndexFromRoute(const QString& route) {
  if (lastSyncedRoute_ == route) return;
  lastSyncedRoute_ = route;
  if (route == QStringLiteral("/")) {
    setActiveNavIndex(0);
    return;
  }
  const qsizetype index = tabRoutes().indexOf(route);
  if (index >= 0) setActiveNavIndex(static_cast<int>(index));
}

void MainController::onReady() {
  if (ready_) return;
  ready_ = true;
  nav_.emit(activeIndex_);
}

void MainController::refreshMarketOnEnter() {
  if (auto* market = tryFind<ExtensionController>()) market->refreshOnEnter();
}

}  // namespace kw
