/*
 * Keeps a stack of routes and matches the widgets on screen to it: pages sit in a stacked layout
 * that shows the topmost one, overlays are children laid over it. A change first edits routes_,
 * then adjusts the widgets, then tells the observers and last the routing callback. A route that
 * leaves is discarded after those notifications, so listeners can still reach its widget. The
 * bottom route can be replaced but not popped or removed, so the stack stays non-empty after the
 * first push.
 */
#include "shell/routers/app_navigator.h"

#include "foundation/diagnostics.h"
#include "shell/routers/route_observers.h"

#include <QResizeEvent>
#include <QStackedLayout>

#include <algorithm>

namespace kw {

// The observers are borrowed: the navigator never deletes them, so they must outlive it.
AppNavigator::AppNavigator(std::vector<RoutePage> pages, std::vector<RouteObservers*> observers,
                           RoutingCallback routingCallback, QWidget* parent)
    : QWidget(parent),
      pages_(std::move(pages)),
      observers_(std::move(observers)),
      routingCallback_(std::move(routingCallback)),
      stack_(new QStackedLayout(this)),
      empty_(new QWidget) {
  stack_->setContentsMargins(0, 0, 0, 0);
  // Shown while there is no page route.
  stack_->addWidget(empty_);
}

AppNavigator::~AppNavigator() = default;

const RoutePage* AppNavigator::findPage(const QString& name) const {
  for (const RoutePage& p : pages_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Ids count up from 1 and are not reused, so a replacement gets a new id and the default id 0
// matches no route.
AppRoute AppNavigator::makeRoute(const QString& name, RouteKind kind, QWidget* widget) {
  return AppRoute{nextId_++, name, kind, widget};
}

void AppNavigator::present(const AppRoute& route) {
  if (!route.widget) return;
  if (route.kind == RouteKind::page) {
    // A builder may hand the same page to several routes.
    if (stack_->indexOf(route.widget) < 0) stack_->addWidget(route.widget);
  } else {
    // Reparenting hides a widget, so it has to be shown again before it can appear over the page.
    route.widget->setParent(this);
    route.widget->setGeometry(rect());
    route.widget->show();
    route.widget->raise();
  }
}

// Call this only after the route has left routes_; otherwise the search below finds the route
// itself and its widget is never deleted.
void AppNavigator::discard(AppRoute& route) {
  if (!route.widget) return;
  // A page another route still shows stays.
  const bool shared = std::any_of(routes_.begin(), routes_.end(),
                                  [&](const AppRoute& other) { return other.widget == route.widget; });
  if (shared) {
    route.widget = nullptr;
    return;
  }
  if (route.kind == RouteKind::page) stack_->removeWidget(route.widget);
  route.widget->hide();
  // Deletion waits for the event loop, so a handler of this widget that asked for the pop can
  // still finish.
  route.widget->deleteLater();
  route.widget = nullptr;
}

// Overlays and pages whose widget is gone are skipped, so the page under a dialog stays current.
void AppNavigator::showTopPage() {
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    if (it->kind == RouteKind::page && it->widget) {
      stack_->setCurrentWidget(it->widget);
      return;
    }
  }
  stack_->setCurrentWidget(empty_);
}

void AppNavigator::report(const QString& previous, bool isBack) {
  if (!routingCallback_) return;
  const AppRoute* now = top();
  Routing routing;
  routing.current = now ? now->name : QString();
  routing.previous = previous;
  routing.isBack = isBack;
  routing.isDialog = now && now->kind == RouteKind::dialog;
  routing.isBottomSheet = now && now->kind == RouteKind::bottomSheet;
  routingCallback_(&routing);
}

bool AppNavigator::pushNamed(const QString& name) {
  const RoutePage* page = findPage(name);
  if (!page) {
    debugPrint(QStringLiteral("[router] no route named ") + name);
    return false;
  }
  const QString previous = top() ? top()->name : QString();
  routes_.push_back(makeRoute(name, RouteKind::page, page->build()));
  present(routes_.back());
  showTopPage();
  const AppRoute* below = routes_.size() > 1 ? &routes_[routes_.size() - 2] : nullptr;
  for (RouteObservers* o : observers_) o->didPush(routes_.back(), below);
  report(previous, false);
  return true;
}

// The returned reference points into routes_ and holds only until the stack next changes; keep the
// id to remove the overlay later.
const AppRoute& AppNavigator::pushOverlay(const QString& name, RouteKind kind, QWidget* content) {
  const QString previous = top() ? top()->name : QString();
  routes_.push_back(makeRoute(name, kind, content ? content : new QWidget));
  present(routes_.back());
  const AppRoute* below = routes_.size() > 1 ? &routes_[routes_.size() - 2] : nullptr;
  for (RouteObservers* o : observers_) o->didPush(routes_.back(), below);
  report(previous, false);
  return routes_.back();
}

bool AppNavigator::pop() {
  if (routes_.size() < 2) return false;
  AppRoute popped = routes_.back();
  routes_.pop_back();
  showTopPage();
  for (RouteObservers* o : observers_) o->didPop(popped, top());
  report(popped.name, true);
  discard(popped);
  return true;
}

bool AppNavigator::pushReplacementNamed(const QString& name) {
  if (routes_.empty()) return pushNamed(name);
  const RoutePage* page = findPage(name);
  if (!page) {
    debugPrint(QStringLiteral("[router] no route named ") + name);
    return false;
  }
  AppRoute old = routes_.back();
  routes_.back() = makeRoute(name, RouteKind::page, page->build());
  present(routes_.back());
  showTopPage();
  for (RouteObservers* o : observers_) o->didReplace(&routes_.back(), &old);
  report(old.name, false);
  discard(old);
  return true;
}

bool AppNavigator::removeRoute(quint64 routeId) {
  if (routes_.size() < 2) return false;
  auto it = std::find_if(routes_.begin(), routes_.end(), [&](const AppRoute& r) { return r.id == routeId; });
  if (it == routes_.end()) return false;
  const QString previousTop = top()->name;
  AppRoute removed = *it;
  // erase returns the entry after the removed one: dropping id 2 from 1, 2, 3 leaves the iterator
  // at 3, so the route below is 1.
  it = routes_.erase(it);
  showTopPage();
  // The route that was below the removed one, if any.
  const AppRoute* below = it == routes_.begin() ? nullptr : &*(it - 1);
  for (RouteObservers* o : observers_) o->didRemove(removed, below);
  report(previousTop, false);
  discard(removed);
  return true;
}

void AppNavigator::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  for (const AppRoute& r : routes_) {
    // The stacked layout sizes the pages; overlays are outside it and must be fitted here.
    if (r.kind != RouteKind::page && r.widget) r.widget->setGeometry(rect());
  }
}

}  // namespace kw
