#pragma once

#include "common/routers/route_observers.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace kw {

struct RoutePage {
  QString name;
  std::function<QWidget*()> build;
};

// The main window's named routes. Every name shows the main page; the name
// only selects its tab.
class RoutePages {
 public:
  // "/", "/home", "/marketTrade", "/bluePrint", "/market", "/analysis".
  static const std::vector<RoutePage>& list();
  // The one observer of all routes.
  static RouteObservers& observer();
  // Route names in navigation order, for the diagnostic lines only.
  static QStringList& history();
};

}  // namespace kw
