#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kw {

// Which of the main window's five tabs is active.
class MainController : public Service {
 public:
  // The tab routes in tab order: "/home", "/marketTrade", "/bluePrint",
  // "/market", "/analysis".
  static const QStringList& tabRoutes();

  explicit MainController(int activeIndex = 0) : activeIndex_(activeIndex) {}

  int activeIndex() const { return activeIndex_; }
  const std::optional<QString>& lastSyncedRoute() const { return lastSyncedRoute_; }

  // Listeners of "nav": called with the active index after every change
  // and once when the controller is ready.
  Signal<int>& nav() { return nav_; }

  // Ignores an index outside 0..4 or equal to the active one.
  void setActiveNavIndex(int index);
  // "/" selects tab 0, a tab route its tab; a name seen last time is ignored.
  void syncActiveIndexFromRoute(const QString& route);
  // Once the main page is built: one "nav" notification, so its first frame
  // shows the active tab and navigation item. Later calls do nothing.
  void onReady();

 private:
  void refreshMarketOnEnter();

  int activeIndex_;
  std::optional<QString> lastSyncedRoute_;
  bool ready_ = false;
  Signal<int> nav_;
};

}  // namespace kw
