#pragma once

#include "shell/routers/route_observers.h"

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
// only selects its tab. The router knows no screen: the application hands
// it the builder of its main page.
class RoutePages {
 public:
  // "/", "/home", "/marketTrade", "/bluePrint", "/market", "/analysis", each
  // built by `mainPage`.
  static std::vector<RoutePage> list(const std::function<QWidget*()>& mainPage);
  // The one observer of all routes.
  static RouteObservers& observer();
  // Route names in navigation order, for the diagnostic lines only.
  static QStringList& history();
};

}  // namespace kw
