#include "windowing/widgets/window_bar_binding.h"

#include "engine/ui_engine.h"
#include "foundation/async.h"
#include "kit/components/window_bar.h"
#include "kit/components/window_chart_style_bar.h"
#include "services/system/window_control_service.h"

#include <QEvent>

namespace kw {
namespace {

// Each addresses the window that shows the view, else the runner's main window.
QCoro::Task<void> startMove(std::optional<qint64> viewId, QPointF global) {
  if (viewId) return WindowControlService::startWindowDragByViewId(*viewId, global.x(), global.y());
  return WindowControlService::startCurrentWindowDrag(global.x(), global.y());
}

QCoro::Task<void> minimize(std::optional<qint64> viewId) {
  if (viewId) return WindowControlService::minimizeWindowByViewId(*viewId);
  return WindowControlService::minimizeCurrentWindow();
}

QCoro::Task<bool> isMaximized(std::optional<qint64> viewId) {
  if (viewId) return WindowControlService::isWindowMaximizedByViewId(*viewId);
  return WindowControlService::isCurrentWindowMaximized();
}

QCoro::Task<void> maximize(std::optional<qint64> viewId, bool maximized) {
  if (maximized) {
    if (viewId) return WindowControlService::maximizeWindowByViewId(*viewId);
    return WindowControlService::maximizeCurrentWindow();
  }
  if (viewId) return WindowControlService::unmaximizeWindowByViewId(*viewId);
  return WindowControlService::unmaximizeCurrentWindow();
}

}  // namespace

std::optional<qint64> enclosingViewId(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* view = qobject_cast<const EngineView*>(w)) return view->viewId();
  }
  return std::nullopt;
}

void WindowBarBinding::bind(WindowTitleBar& bar) {
  // The bar keeps the action, so it never outlives the bar it names.
  bar.setWindowActions({.startMove = [&bar](QPointF global) { spawn(startMove(enclosingViewId(&bar), global)); }});
}

WindowBarBinding* WindowBarBinding::bind(WindowChartStyleBar& bar) { return new WindowBarBinding(bar); }

WindowBarBinding::WindowBarBinding(WindowChartStyleBar& bar) : QObject(&bar), bar_(bar) {
  // The bar holds these and goes before its children, this binding among them.
  bar_.setWindowActions({.startMove = [this](QPointF global) { spawn(startMove(viewId_, global)); },
                         .minimize = [this] { spawn(minimize(viewId_)); },
                         .toggleMaximize = [this] { spawn(toggleMaximize()); }});
  bar_.installEventFilter(this);
  syncViewId();
}

bool WindowBarBinding::eventFilter(QObject* watched, QEvent* event) {
  // The enclosing view can change whenever the bar or one of its holders is
  // moved into another window.
  if (watched == &bar_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) syncViewId();
  return false;
}

void WindowBarBinding::syncViewId() {
  const std::optional<qint64> current = enclosingViewId(&bar_);
  if (current == viewId_) return;
  viewId_ = current;
  if (observedView_) disconnect(observedView_, nullptr, this, nullptr);
  observedView_.clear();
  for (QWidget* w = bar_.parentWidget(); w; w = w->parentWidget()) {
    if (auto* view = qobject_cast<EngineView*>(w)) {
      observedView_ = view;
      connect(view, &EngineView::focusChanged, this, &WindowBarBinding::onViewFocusChanged);
      break;
    }
  }
  focusKnown_ = false;
  setFocused(true);
  spawn(refreshMaximized());
}

void WindowBarBinding::onViewFocusChanged(qint64 viewId, bool focused) {
  if (!viewId_ || viewId != *viewId_) return;
  // A loss of focus before the first focus report is ignored: a new window
  // looks focused until the engine has reported focus for it once.
  if (!focusKnown_ && !focused) return;
  focusKnown_ = true;
  setFocused(focused);
  spawn(refreshMaximized());
}

void WindowBarBinding::setFocused(bool focused) {
  WindowChartStyleBarState state = bar_.state();
  state.focused = focused;
  bar_.setState(state);
}

void WindowBarBinding::setMaximized(bool maximized) {
  WindowChartStyleBarState state = bar_.state();
  state.maximized = maximized;
  bar_.setState(state);
}

QCoro::Task<void> WindowBarBinding::refreshMaximized() {
  const LifetimeGuard guard = lifetime_.guard();
  auto query = isMaximized(viewId_);
  const bool maximized = co_await std::move(query);
  if (!guard) co_return;
  setMaximized(maximized);
}

QCoro::Task<void> WindowBarBinding::toggleMaximize() {
  const LifetimeGuard guard = lifetime_.guard();
  const std::optional<qint64> viewId = viewId_;
  auto query = isMaximized(viewId);
  const bool maximized = co_await std::move(query);
  // The window is still told when the bar went meanwhile: the user asked for
  // it, and this step touches nothing of the bar.
  co_await maximize(viewId, !maximized);
  if (!guard) co_return;
  setMaximized(!maximized);
}

}  // namespace kw
