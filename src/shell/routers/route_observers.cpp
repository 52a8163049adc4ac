/*
 * Mirrors navigation into the shared name history and prints the event and the resulting list
 * after each update. The history is edited before printing, so the output shows the state after
 * the event.
 */
#include "shell/routers/route_observers.h"

#include "foundation/diagnostics.h"
#include "shell/routers/route_pages.h"

namespace kw {

void RouteObservers::didPush(const AppRoute& route, const AppRoute*) {
  // Unnamed routes, such as a dialog without a name, leave no history entry.
  if (!route.name.isEmpty()) RoutePages::history().append(route.name);
  print(QStringLiteral("didPush"));
}

void RouteObservers::didPop(const AppRoute& route, const AppRoute*) {
  RoutePages::history().removeOne(route.name);
  print(QStringLiteral("didPop"));
}

void RouteObservers::didRemove(const AppRoute& route, const AppRoute*) {
  RoutePages::history().removeOne(route.name);
  print(QStringLiteral("didRemove"));
}

void RouteObservers::didReplace(const AppRoute* newRoute, const AppRoute* oldRoute) {
  QStringList& history = RoutePages::history();
  const QString oldName = oldRoute ? oldRoute->name : QString();
  const QString newName = newRoute ? newRoute->name : QString();
  const qsizetype at = history.indexOf(oldName);
  if (!newName.isEmpty()) {
    // Position 0 is treated like "not found": the new name is appended.
    if (at > 0) {
      // Replacing /home with /market in "/, /home" finds position 1 and gives "/, /market",
      // keeping the order.
      history[at] = newName;
    } else {
      history.append(newName);
    }
  }
  print(QStringLiteral("didReplace"));
}

void RouteObservers::print(const QString& event) {
  debugPrint(event);
  debugPrint(u'[' + RoutePages::history().join(QStringLiteral(", ")) + u']');
}

}  // namespace kw
