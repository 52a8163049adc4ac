#pragma once

#include "shell/routers/app_route.h"
#include "shell/routers/route_pages.h"

#include <QWidget>

#include <functional>
#include <vector>

class QStackedLayout;

namespace kw {

class RouteObservers;

// A small stack navigator: named page routes from a table, dialog and
// bottom-sheet routes laid over them. Every change is reported to the
// observers and then to the routing callback.
class AppNavigator : public QWidget {
  Q_OBJECT
 public:
  using RoutingCallback = std::function<void(const Routing*)>;

  AppNavigator(std::vector<RoutePage> pages, std::vector<RouteObservers*> observers,
               RoutingCallback routingCallback, QWidget* parent = nullptr);
  ~AppNavigator() override;

  // Pushes the named page; false (and a diagnostic line) for an unknown name.
  bool pushNamed(const QString& name);
  // Pushes a dialog or bottom sheet showing content (owned by the route).
  const AppRoute& pushOverlay(const QString& name, RouteKind kind, QWidget* content);
  // Pops the top route; the last route stays.
  bool pop();
  // Replaces the top route with the named page.
  bool pushReplacementNamed(const QString& name);
  // Removes the route with this id from anywhere in the stack; the last
  // route stays.
  bool removeRoute(quint64 routeId);

  const std::vector<AppRoute>& routes() const { return routes_; }
  const AppRoute* top() const { return routes_.empty() ? nullptr : &routes_.back(); }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  const RoutePage* findPage(const QString& name) const;
  AppRoute makeRoute(const QString& name, RouteKind kind, QWidget* widget);
  void present(const AppRoute& route);
  void discard(AppRoute& route);
  void showTopPage();
  void report(const QString& previous, bool isBack);

  std::vector<RoutePage> pages_;
  std::vector<RouteObservers*> observers_;
  RoutingCallback routingCallback_;
  std::vector<AppRoute> routes_;
  QStackedLayout* stack_;
  QWidget* empty_;
  quint64 nextId_ = 1;
};

}  // namespace kw
