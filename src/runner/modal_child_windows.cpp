#include "runner/modal_child_windows.h"

#include "runner/engine_windows.h"
#include "runner/main_window.h"
#include "runner/x11_transient_for.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHash>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace kw {
namespace {

// Ends the binding when the child window closes. One per binding: a new
// binding of the same child replaces it, and the token makes sure that a
// late close of an earlier binding changes nothing.
class ChildCloseObserver final : public QObject {
 public:
  ChildCloseObserver(MainWindow& mainWindow, QWidget* child, qint64 childViewId, quint64 token)
      : mainWindow_(&mainWindow), child_(child), childViewId_(childViewId), token_(token) {
    child->installEventFilter(this);
    // A window destroyed without a close ends its binding too.
    connect(child, &QObject::destroyed, this, [this] { closed(nullptr); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void closed(QWidget* child);

  QPointer<MainWindow> mainWindow_;
  QPointer<QWidget> child_;
  qint64 childViewId_;
  quint64 token_;
  bool closing_ = false;
};

struct ModalStores {
  QHash<qint64, qint64> childToParent;
  QHash<qint64, QSet<qint64>> parentToChildren;
  // The transient parent a child had before its first binding.
  QHash<qint64, QPointer<QWindow>> savedTransientParents;
  QHash<qint64, QPointer<ChildCloseObserver>> closeObservers;
  QHash<qint64, quint64> bindingTokens;
  QHash<qint64, QPointer<ParentInteractionBlocker>> blockers;
  quint64 nextToken = 1;
};

ModalStores& stores() {
  static ModalStores s;
  return s;
}

void handleChildWindowClosed(const QPointer<MainWindow>& mainWindow, qint64 childViewId, quint64 token,
                             QWidget* child) {
  if (!mainWindow) return;
  auto it = stores().bindingTokens.constFind(childViewId);
  if (it == stores().bindingTokens.constEnd() || it.value() != token) return;
  releaseModalChild(childViewId, child);
}

bool ChildCloseObserver::eventFilter(QObject* watched, QEvent* event) {
  if (watched != child_) return false;
  switch (event->type()) {
    case QEvent::Close:
      // The window may still refuse; an accepted close hides it before
      // close() returns, so the mark is dropped on the next turn.
      closing_ = true;
      QMetaObject::invokeMethod(this, [this] { closing_ = false; }, Qt::QueuedConnection);
      break;
    case QEvent::Hide:
      if (closing_) {
        closing_ = false;
        closed(child_);
      }
      break;
    default:
      break;
  }
  return false;
}

void ChildCloseObserver::closed(QWidget* child) {
  handleChildWindowClosed(mainWindow_, childViewId_, token_, child);
}

QWindow* nativeWindowOf(QWidget* window) {
  if (!window->windowHandle()) window->winId();  // creates it
  return window->windowHandle();
}

void installParentInteractionBlocker(qint64 parentViewId) {
  QWidget* parent = windowForViewId(parentViewId);
  if (!parent) return;
  auto& blockers = stores().blockers;
  if (blockers.value(parentViewId)) return;
  auto* blocker = new ParentInteractionBlocker(parent, parentViewId);
  blockers.insert(parentViewId, blocker);
}

void removeParentInteractionBlocker(qint64 parentViewId) {
  const QPointer<ParentInteractionBlocker> blocker = stores().blockers.take(parentViewId);
  if (blocker) delete blocker.data();
}

void recordChildBinding(MainWindow& mainWindow, qint64 childViewId, qint64 parentViewId, QWidget* child,
                        QWidget* parent) {
  ModalStores& s = stores();
  const quint64 token = s.nextToken++;
  s.bindingTokens.insert(childViewId, token);
  s.childToParent.insert(childViewId, parentViewId);
  QSet<qint64>& children = s.parentToChildren[parentViewId];
  const bool firstChild = children.isEmpty();
  children.insert(childViewId);
  if (firstChild) installParentInteractionBlocker(parentViewId);

  QWindow* childHandle = nativeWindowOf(child);
  if (!s.savedTransientParents.contains(childViewId)) {
    s.savedTransientParents.insert(childViewId, childHandle->transientParent());
  }
  childHandle->setTransientParent(nativeWindowOf(parent));
  updateX11TransientFor(childHandle, childHandle->transientParent());

  if (auto previous = s.closeObservers.take(childViewId)) previous->deleteLater();
  s.closeObservers.insert(childViewId, new ChildCloseObserver(mainWindow, child, childViewId, token));
}

}  // namespace

ParentInteractionBlocker::ParentInteractionBlocker(QWidget* parentWindow, qint64 parentViewId)
    : QWidget(parentWindow), parentViewId_(parentViewId) {
  setObjectName(QStringLiteral("ParentInteractionBlocker"));
  // Paints nothing: the parent stays visible under it.
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(parentWindow->rect());
  parentWindow->installEventFilter(this);
  raise();
  show();
}

bool ParentInteractionBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
    } else if (event->type() == QEvent::ChildAdded) {
      // Content added to the window later must stay under the blocker.
      raise();
    }
  }
  return false;
}

// A click on the blocked parent means the user looks for the window that
// holds it: that window comes forward.
void ParentInteractionBlocker::mousePressEvent(QMouseEvent* event) {
  event->accept();
  bringModalChildrenForward(parentViewId_);
}
void ParentInteractionBlocker::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void ParentInteractionBlocker::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  bringModalChildrenForward(parentViewId_);
}
void ParentInteractionBlocker::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void attachModalChild(MainWindow& mainWindow, qint64 childViewId, qint64 parentViewId) {
  if (childViewId == parentViewId) return;
  QWidget* child = windowForViewId(childViewId);
  QWidget* parent = windowForViewId(parentViewId);
  if (!child || !parent) return;
  releaseModalChild(childViewId, child);
  recordChildBinding(mainWindow, childViewId, parentViewId, child, parent);
  child->raise();
}

void releaseModalChild(qint64 childViewId, QWidget* childWindow) {
  ModalStores& s = stores();
  s.bindingTokens.remove(childViewId);
  // Deleted later: the release may run inside the observer's own filter.
  if (auto observer = s.closeObservers.take(childViewId)) observer->deleteLater();
  auto parentIt = s.childToParent.find(childViewId);
  if (parentIt == s.childToParent.end()) return;
  const qint64 parentViewId = parentIt.value();
  s.childToParent.erase(parentIt);

  if (s.savedTransientParents.contains(childViewId)) {
    const QPointer<QWindow> saved = s.savedTransientParents.take(childViewId);
    if (childWindow && childWindow->windowHandle()) {
      childWindow->windowHandle()->setTransientParent(saved);
      updateX11TransientFor(childWindow->windowHandle(), saved);
    }
  }

  auto childrenIt = s.parentToChildren.find(parentViewId);
  if (childrenIt != s.parentToChildren.end()) {
    childrenIt->remove(childViewId);
    if (childrenIt->isEmpty()) {
      s.parentToChildren.erase(childrenIt);
      removeParentInteractionBlocker(parentViewId);
    }
  }
}

void bringModalChildrenForward(qint64 parentViewId) {
  for (const qint64 childViewId : stores().parentToChildren.value(parentViewId)) {
    QWidget* child = windowForViewId(childViewId);
    if (!child || !child->isVisible()) continue;
    child->raise();
    child->activateWindow();
  }
}

std::optional<qint64> modalParentOf(qint64 childViewId) {
  auto it = stores().childToParent.constFind(childViewId);
  if (it == stores().childToParent.constEnd()) return std::nullopt;
  return it.value();
}

QSet<qint64> modalChildrenOf(qint64 parentViewId) { return stores().parentToChildren.value(parentViewId); }

ParentInteractionBlocker* parentInteractionBlocker(qint64 parentViewId) {
  return stores().blockers.value(parentViewId).data();
}

}  // namespace kw
