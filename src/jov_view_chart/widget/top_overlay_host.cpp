#include "jov_view_chart/widget/top_overlay_host.h"

#include "jov_view_chart/widget/input_event_tap.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>

#include <algorithm>

namespace kw {
namespace {

const QString kHostName = QStringLiteral("topOverlayHost");

// Every press of the application, once and before its widget, to the
// listeners; it goes on from there.
void ensurePressesWatched() {
  static bool installed = false;
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  InputEventTap::install(QEvent::MouseButtonPress, [](QWidget* receiver, QInputEvent* event) {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    TopOverlayHost::pointerPresses().emit(
        TopOverlayHost::PointerPress{receiver, mouse->globalPosition().toPoint(), mouse->button()});
    return false;
  });
}

}  // namespace

Signal<TopOverlayHost::PointerPress>& TopOverlayHost::pointerPresses() {
  static Signal<PointerPress> presses;
  ensurePressesWatched();
  return presses;
}

TopOverlayHost* TopOverlayHost::of(QWidget* widget) {
  if (!widget) return nullptr;
  QWidget* window = widget->window();
  if (auto* host = window->findChild<TopOverlayHost*>(kHostName, Qt::FindDirectChildrenOnly)) return host;
  return new TopOverlayHost(window);
}

TopOverlayHost::TopOverlayHost(QWidget* root) : QObject(root), root_(root) {
  setObjectName(kHostName);
  ensurePressesWatched();
  root->installEventFilter(this);
  for (QObject* child : root->children()) {
    if (child->isWidgetType()) child->installEventFilter(this);
  }
}

void TopOverlayHost::add(QWidget* entry) {
  if (!root_ || !entry) return;
  std::erase_if(entries_, [entry](const QPointer<QWidget>& e) { return !e || e == entry; });
  entries_.emplace_back(entry);
  if (entry->parentWidget() != root_) entry->setParent(root_);
  entry->show();
  keepOnTop();
}

std::vector<QWidget*> TopOverlayHost::entries() const {
  std::vector<QWidget*> out;
  for (const QPointer<QWidget>& e : entries_) {
    if (e && e->parentWidget() == root_) out.push_back(e);
  }
  return out;
}

QPoint TopOverlayHost::mapFromAnchor(const QWidget* anchor, QPoint point) const {
  if (!root_ || !anchor) return point;
  return anchor == root_ ? point : anchor->mapTo(root_, point);
}

bool TopOverlayHost::isEntry(const QObject* object) const {
  return std::any_of(entries_.begin(), entries_.end(), [object](const QPointer<QWidget>& e) { return e == object; });
}

bool TopOverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == root_) {
    if (event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) {
        child->installEventFilter(this);
        if (!isEntry(child)) keepOnTop();
      }
    }
    return false;
  }
  // Another child of the root raised over the entries.
  if (event->type() == QEvent::ZOrderChange && watched->parent() == root_ && !isEntry(watched)) keepOnTop();
  return false;
}

void TopOverlayHost::keepOnTop() {
  std::erase_if(entries_, [this](const QPointer<QWidget>& e) { return !e || e->parentWidget() != root_; });
  if (entries_.empty() || !root_) return;
  // Already in place: the entries are the last children, in their order.
  const QObjectList& children = root_->children();
  std::vector<QObject*> top;
  for (auto it = children.crbegin(); it != children.crend() && top.size() < entries_.size(); ++it) {
    if ((*it)->isWidgetType()) top.insert(top.begin(), *it);
  }
  bool inPlace = top.size() == entries_.size();
  for (size_t i = 0; inPlace && i < top.size(); ++i) inPlace = top[i] == entries_[i].data();
  if (inPlace) return;
  for (const QPointer<QWidget>& e : entries_) e->raise();
}

}  // namespace kw
