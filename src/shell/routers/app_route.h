#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace kw {

enum class RouteKind { page, dialog, bottomSheet };

// One entry of a navigator's stack.
struct AppRoute {
  quint64 id = 0;
  QString name;  // empty for an unnamed route
  RouteKind kind = RouteKind::page;
  QPointer<QWidget> widget;
};

// What the routing callback is told after a navigation.
struct Routing {
  QString current;   // the name of the route now on top
  QString previous;  // the name of the route on top before
  bool isBack = false;
  bool isDialog = false;
  bool isBottomSheet = false;
};

}  // namespace kw
