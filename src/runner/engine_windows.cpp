#include "runner/engine_windows.h"

#include "runner/main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QWindow>

namespace kw {

QList<QWidget*> applicationWindows() {
  const QWidgetList widgets = QApplication::topLevelWidgets();
  QHash<QWindow*, QWidget*> byHandle;
  for (QWidget* w : widgets) {
    if (QWindow* handle = w->windowHandle()) byHandle.insert(handle, w);
  }
  QList<QWidget*> ordered;
  ordered.reserve(widgets.size());
  for (QWindow* handle : QGuiApplication::topLevelWindows()) {
    if (QWidget* w = byHandle.value(handle)) ordered.push_back(w);
  }
  for (QWidget* w : widgets) {
    if (!w->windowHandle()) ordered.push_back(w);
  }
  return ordered;
}

EngineView* engineViewOf(QWidget* window) {
  if (!window || !window->isWindow()) return nullptr;
  if (auto* view = qobject_cast<EngineView*>(window)) return view;
  return window->findChild<EngineView*>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget* windowForViewId(qint64 viewId) {
  for (QWidget* w : applicationWindows()) {
    EngineView* view = engineViewOf(w);
    if (view && view->viewId() == viewId) return w;
  }
  return nullptr;
}

QSet<qint64> currentEngineViewIds() {
  QSet<qint64> ids;
  for (QWidget* w : applicationWindows()) {
    if (EngineView* view = engineViewOf(w)) ids.insert(view->viewId());
  }
  return ids;
}

QWidget* resolveReferenceWindow(MainWindow& mainWindow, std::optional<qint64> excludedViewId) {
  auto qualifies = [&](QWidget* w) {
    EngineView* view = engineViewOf(w);
    return view && (!excludedViewId || view->viewId() != *excludedViewId);
  };
  if (QWidget* active = QApplication::activeWindow(); qualifies(active)) return active;
  if (qualifies(&mainWindow)) return &mainWindow;
  for (QWidget* w : applicationWindows()) {
    if (qualifies(w)) return w;
  }
  return &mainWindow;
}

}  // namespace kw
