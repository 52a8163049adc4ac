// The order window's progress dialog, its binding to its window and the
// closing of the window after an order.
#include "pages/window/create_order/create_order_controller.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/dialogs/order_dialog.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"

#include <exception>

namespace kw {

namespace {

// Progress and close faults only reach the log.
void logFailure(const QString& prefix) {
  // Works only when called from inside a catch block, because std::current_exception() is empty
  // anywhere else.
  debugPrint(prefix + describeException(std::current_exception()));
}

// Gives null both for a null object and for one that is not a widget, so callers need a single
// null test.
QWidget* asWidget(QObject* object) { return qobject_cast<QWidget*>(object); }

}  // namespace

void CreateOrderController::showOrderProgressDialog() {
  const qint64 seq = ++progressDialogSeq_;
  if (windowContext_.isNull() || progressDialogVisible_ || progressDialogPending_) return;
  // Covers the time between this call and the timer firing, when no dialog is visible yet but a
  // second one must not be scheduled.
  progressDialogPending_ = true;
  progressDialogTimer_.cancel();
  const LifetimeGuard guard = lifetime_.guard();
  // A fast answer comes back before the dialog would cover the form.
  progressDialogTimer_ = scheduler().singleShot(kProgressDialogDelayMs, [this, guard, seq] {
    // Comes first because the callback holds a bare this, which may no longer exist when the timer
    // fires.
    if (!guard) return;
    progressDialogTimer_ = TimerHandle();
    if (progressDialogSeq_ != seq) return;
    progressDialogPending_ = false;
    // The window may have gone or begun to close during the delay, so the conditions are tested
    // again rather than trusted from the time of scheduling.
    if (!windowContext_.isNull() && !closingWindow_ && !progressDialogVisible_) pushOrderProgressDialog(windowContext_);
  });
}

void CreateOrderController::pushOrderProgressDialog(QWidget* context) {
  // Raised before the push, so a call arriving while the dialog is being built already sees one.
  // The failure branch below lowers it again.
  progressDialogVisible_ = true;
  DialogRoute* route = nullptr;
  try {
    route = DialogRoute::push(context, new OrderDialog(), {.barrierDismissible = false});
  } catch (...) {
    logFailure(QStringLiteral("显示订单执行中弹窗失败: "));
    route = nullptr;
  }
  if (route == nullptr) {
    progressDialogVisible_ = false;
    progressDialogRoute_.clear();
    return;
  }
  progressDialogRoute_ = route;
  // The lambda captures nothing and takes everything as parameters: those are kept in the
  // coroutine frame, while captures would die with the temporary lambda at its first suspension.
  // The shared outcome lets the wait outlast the route. self is only a reference, hence the guard
  // test before it is used.
  spawn([](CreateOrderController& self, QPointer<DialogRoute> shown,
           std::shared_ptr<DialogRoute::Outcome> outcome, LifetimeGuard guard) -> QCoro::Task<void> {
    co_await outcome->done.wait();
    if (!guard) co_return;
    // A later dialog of another submission keeps its own state.
    if (self.progressDialogRoute_.isNull() || self.progressDialogRoute_ == shown) {
      self.progressDialogRoute_.clear();
      self.progressDialogVisible_ = false;
    }
  }(*this, QPointer<DialogRoute>(route), route->outcome(), lifetime_.guard()));
}

// Handles three states: a dialog still waiting for its timer is cancelled, a visible one has its
// route closed, and with useNavigator false the state is only forgotten while the route is left
// alone.
QCoro::Task<void> CreateOrderController::hideOrderProgressDialog(bool useNavigator) {
  // Cancelled before the early return below, since an order answered quickly has a pending timer
  // and no dialog; otherwise the dialog would appear after the answer.
  progressDialogTimer_.cancel();
  progressDialogTimer_ = TimerHandle();
  progressDialogPending_ = false;
  if (!progressDialogVisible_ && progressDialogRoute_.isNull()) co_return;
  if (!useNavigator || progressDialogRoute_.isNull()) {
    clearOrderDialogState();
    co_return;
  }
  // A route is on its window from the moment it is pushed: nothing to wait for.
  const QPointer<DialogRoute> route = progressDialogRoute_;
  try {
    route->close();
  } catch (...) {
    logFailure(QStringLiteral("关闭订单执行中弹窗失败: "));
    clearOrderDialogState();
    co_return;
  }
  // Closing can run other code that clears or replaces the stored route, so it is cleared only if
  // it is still the one closed here.
  if (progressDialogRoute_ == route) progressDialogRoute_.clear();
  progressDialogVisible_ = false;
}

// Resets the bookkeeping only. It does not close a route that is still on screen.
void CreateOrderController::clearOrderDialogState() {
  progressDialogTimer_.cancel();
  progressDialogTimer_ = TimerHandle();
  progressDialogPending_ = false;
  progressDialogVisible_ = false;
  progressDialogRoute_.clear();
}

// Tries the current context first, then the registry's navigator and overlay contexts, and takes
// the first that lies in a createOrder window. If none does, the earlier binding stays as it was.
void CreateOrderController::ensureOrderWindowBinding() {
  ServiceRegistry& registry = ServiceRegistry::instance();
  for (QWidget* candidate :
       {windowContext_.data(), asWidget(registry.navigatorContext()), asWidget(registry.overlayContext())}) {
    if (candidate == nullptr) continue;
    const std::optional<AppWindowEntry> entry = AppWindowSceneScope::maybeOf(candidate);
    // Without the scene test the form could bind to some other window, and closeOrderWindow would
    // then close that one by its id.
    if (!entry || entry->scene() != AppWindowSceneType::createOrder) continue;
    windowContext_ = candidate;
    managedWindowId_ = entry->windowId();
    return;
  }
}

// Tries three ways in turn: the window manager, the callback, then the widget's own window.
// closingWindow_ stays set after a success, which makes repeated calls return at once and keeps a
// late progress dialog from appearing.
QCoro::Task<void> CreateOrderController::closeOrderWindow() {
  if (closingWindow_) co_return;
  closingWindow_ = true;
  // Copied up front so that the callable survives even if the controller is destroyed while it
  // runs.
  const CloseWindowCallback callback = closeWindowCallback_;
  const LifetimeGuard guard = lifetime_.guard();
  auto hide = hideOrderProgressDialog();
  co_await std::move(hide);
  if (!guard) co_return;
  co_await scheduler().delay(0);
  if (!guard) co_return;
  ensureOrderWindowBinding();

  const QString windowId = managedWindowId_.trimmed();
  if (!windowId.isEmpty() && isRegistered<AppWindowManagerService>()) {
    try {
      auto closing = find<AppWindowManagerService>().closeWindow(windowId);
      co_await std::move(closing);
      // The window and this controller may have gone with it.
      auto* manager = tryFind<AppWindowManagerService>();
      if (!guard || manager == nullptr) co_return;
      const std::optional<AppWindowEntry> left = manager->findWindowById(windowId);
      // A window that is gone or marked closed ends the work; one that is still open falls through
      // to the callback.
      if (!left || left->lifecycleState() == AppWindowLifecycleState::closed) co_return;
    } catch (...) {
      logFailure(QStringLiteral("关闭创建订单窗口失败: "));
    }
    // Also reached from the catch above, where the guard has not been tested since the await.
    if (!guard) co_return;
  }

  if (callback) {
    try {
      auto closing = callback();
      co_await std::move(closing);
      // A callback that finishes without throwing counts as a successful close, so the last resort
      // is not tried.
      co_return;
    } catch (...) {
      logFailure(QStringLiteral("关闭创建订单窗口回调失败: "));
    }
    if (!guard) co_return;
  }

  // Last resort: the window the form lives in closes itself, unless it is
  // the application's main window.
  try {
    QWidget* window = windowContext_.isNull() ? nullptr : windowContext_->window();
    QWidget* mainContext = asWidget(ServiceRegistry::instance().navigatorContext());
    if (window == nullptr || (mainContext != nullptr && mainContext->window() == window)) {
      // Thrown into the catch just below, so having no window to close is logged and reset in the
      // same way as a failing close().
      throw Error(QStringLiteral("no window of its own to close"));
    }
    window->close();
  } catch (...) {
    // Lowered only here, after each way has failed, so that a later call can try again.
    closingWindow_ = false;
    logFailure(QStringLiteral("关闭创建订单页面失败: "));
  }
}

}  // namespace kw
