#pragma once

#include "shell/routers/app_route.h"

namespace kw {

// Keeps the route history for diagnostics: each notification updates
// RoutePages::history() and prints the event name and the whole history.
class RouteObservers {
 public:
  void didPush(const AppRoute& route, const AppRoute* previous);
  void didPop(const AppRoute& route, const AppRoute* previous);
  void didRemove(const AppRoute& route, const AppRoute* previous);
  void didReplace(const AppRoute* newRoute, const AppRoute* oldRoute);

 private:
  static void print(const QString& event);
};

}  // namespace kw
