/*
 * Opens, focuses, resizes and closes the secondary native windows and keeps the registry's records
 * in step with them and with the engine's views. Opening goes from record to spawn hints,
 * controller, view attachment, chrome, placement and activation. Closing asks the controller to go
 * and waits for its delegate to report the destruction, which leads to finalizeWindowClose. Work
 * that resumes later tests a guard on lifetime_ before it touches members, and finds its window
 * again by id, because either may be gone by then.
 */
#include "windowing/services/app_window_manager_service.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/system/window_control_service.h"
#include "windowing/services/app_window_command_bus.h"
#include "windowing/services/app_window_scene_factory.h"

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace kw {
namespace detail {

// Marks completion and moves the callbacks out before running them, so a callback that registers
// another one gets it run at once and does not alter the list being walked. A second call does
// nothing.
void CloseWaiter::complete() {
  if (completed_) return;
  completed_ = true;
  auto callbacks = std::move(callbacks_);
  callbacks_.clear();
  for (auto& cb : callbacks) cb();
}

// After completion the callback runs inside this call; before it, callbacks are kept and later run
// in the order they were given.
void CloseWaiter::whenCompleted(std::function<void()> callback) {
  if (completed_) {
    callback();
    return;
  }
  callbacks_.push_back(std::move(callback));
}

// Used when a window leaves the manager: with both timers stopped and the waiting height dropped,
// no resize is carried out for a window that is going away.
void ManagedWindow::disposeResizeState() {
  resizeFlushTimer.cancel();
  resizeSettleTimer.cancel();
  resizeFlushTimer = TimerHandle();
  resizeSettleTimer = TimerHandle();
  pendingResize.reset();
  resizeInProgress = false;
}

namespace {

// Resumes when the waiter completes or, with a positive limit, when the
// limit has passed on the scheduler; answers whether it completed.
class CloseWaitAwaiter {
 public:
  CloseWaitAwaiter(std::shared_ptr<CloseWaiter> waiter, qint64 limitMs)
      : waiter_(std::move(waiter)), limitMs_(limitMs) {}

  bool await_ready() const noexcept { return waiter_->isCompleted(); }
  void await_suspend(std::coroutine_handle<> handle) {
    // Both callbacks share this state, so the later one can still read the resumed flag after the
    // coroutine frame, and this awaiter in it, are gone. The first to run sets the flag, which
    // keeps the handle from being resumed twice.
    state_ = std::make_shared<State>();
    state_->handle = handle;
    auto state = state_;
    if (limitMs_ > 0) {
      state->timer = scheduler().singleShot(limitMs_, [state] {
        if (state->resumed) return;
        state->resumed = true;
        state->timedOut = true;
        state->handle.resume();
      });
    }
    waiter_->whenCompleted([state] {
      if (state->resumed) return;
      state->resumed = true;
      state->timer.cancel();
      state->handle.resume();
    });
  }
  // Without a state the coroutine never suspended, because the waiter was already complete; that
  // counts as completed.
  bool await_resume() const noexcept { return !state_ || !state_->timedOut; }

 private:
  struct State {
    std::coroutine_handle<> handle;
    TimerHandle timer;
    bool resumed = false;
    bool timedOut = false;
  };
  std::shared_ptr<CloseWaiter> waiter_;
  qint64 limitMs_;
  std::shared_ptr<State> state_;
};

}  // namespace
}  // namespace detail

namespace {

using detail::ManagedWindow;

// The release can happen inside the controller's own destruction report, after which the delegate
// still calls its base method. Deletion is therefore left to the event loop.
void deleteControllerLater(WindowController* controller) {
  if (controller) controller->deleteLater();
}

// An explicit size wins, then the minimum for a fixed-size window. Otherwise the default grows
// side by side to meet the minimum: a minimum of 1200 by 500 gives 1200 by 768.
QSizeF resolvePreferredSize(const AppWindowEntry& entry) {
  static const QSizeF kDefault(1024, 768);
  if (entry.preferredSize()) return *entry.preferredSize();
  if (entry.chrome().fixedSize && entry.minSize()) return *entry.minSize();
  if (!entry.minSize()) return kDefault;
  return QSizeF(std::max(entry.minSize()->width(), kDefault.width()),
                std::max(entry.minSize()->height(), kDefault.height()));
}

// NaN fails the comparison and becomes 0 as well.
double positiveOrZero(double v) { return v > 0 ? v : 0; }

// A fixed-size window is pinned by the same size as minimum and maximum; a resizable one gets a
// minimum only. A minimum of 300 by -5 becomes 300 by 0, and when both sides come to 0 there are
// no constraints at all.
std::optional<WindowSizeConstraints> buildPreferredConstraints(const AppWindowEntry& entry,
                                                              const QSizeF& preferred) {
  if (entry.chrome().fixedSize) {
    const QSizeF size(positiveOrZero(preferred.width()), positiveOrZero(preferred.height()));
    if (size.width() == 0 && size.height() == 0) return std::nullopt;
    return WindowSizeConstraints{size, size};
  }
  if (!entry.minSize()) return std::nullopt;
  const QSizeF min(positiveOrZero(entry.minSize()->width()), positiveOrZero(entry.minSize()->height()));
  if (min.width() == 0 && min.height() == 0) return std::nullopt;
  return WindowSizeConstraints{min, std::nullopt};
}

// The minimum sent with the chrome calls.
std::optional<QSizeF> minSizeHint(const AppWindowEntry& entry, const QSizeF& preferred) {
  // An explicit minimum wins even for a fixed-size window, whose controller constraints use the
  // preferred size instead.
  if (entry.minSize()) return entry.minSize();
  if (entry.chrome().fixedSize) return preferred;
  return std::nullopt;
}

// Infinity and NaN are refused along with zero and negative numbers.
bool usable(double v) { return std::isfinite(v) && v > 0; }

// A window-control call that failed leaves the window as the toolkit made
// it: the failure is noted and the work goes on. Call inside a catch.
void noteFailure(const char* step, const QString& about = {}) {
  QString line = QStringLiteral("[window-manager][") + QLatin1String(step) + QStringLiteral("] ");
  if (!about.isEmpty()) line += about + QLatin1Char(' ');
  debugPrint(line + QStringLiteral("error=") + describeException(std::current_exception()));
}

QString viewText(qint64 viewId) { return QStringLiteral("view=") + QString::number(viewId); }

// The delegates of the native windows: a close request closes the window
// through the manager; a destruction finalises it.
class ManagedWindowDelegate : public WindowDelegate {
 public:
  ManagedWindowDelegate(std::function<void()> onCloseRequested, std::function<void()> onDestroyed)
      : onCloseRequested_(std::move(onCloseRequested)), onDestroyed_(std::move(onDestroyed)) {}
  void onWindowCloseRequested() override { onCloseRequested_(); }
  void onWindowDestroyed() override {
    onDestroyed_();
    WindowDelegate::onWindowDestroyed();
  }

 private:
  std::function<void()> onCloseRequested_;
  std::function<void()> onDestroyed_;
};

class ManagedRegularWindowDelegate final : public ManagedWindowDelegate {
  using ManagedWindowDelegate::ManagedWindowDelegate;
};
class ManagedDialogWindowDelegate final : public ManagedWindowDelegate {
  using ManagedWindowDelegate::ManagedWindowDelegate;
};

}  // namespace

// Only the addresses are kept, so the bus and the factory must outlive the service.
AppWindowManagerService::AppWindowManagerService(AppWindowCommandBus& commandBus, AppWindowSceneFactory& sceneFactory)
    : commandBus_(&commandBus), sceneFactory_(&sceneFactory) {}

AppWindowManagerService::~AppWindowManagerService() = default;

AppWindowManagerService& AppWindowManagerService::to() { return find<AppWindowManagerService>(); }

// Null for an id without a native window. The pointer is good only until that window is finalised,
// so it must be looked up again after a co_await.
ManagedWindow* AppWindowManagerService::managed(const QString& windowId) const {
  for (const auto& m : managedWindows_) {
    if (m->windowId == windowId) return m.get();
  }
  return nullptr;
}

QStringList AppWindowManagerService::managedWindowIds() const {
  QStringList ids;
  for (const auto& m : managedWindows_) ids << m->windowId;
  return ids;
}

WindowController* AppWindowManagerService::controllerOf(const QString& windowId) const {
  ManagedWindow* m = managed(windowId);
  return m ? m->controller.get() : nullptr;
}

// Answers the id of the new window, or of an open one with the same singleton key; that one is
// only focused, and the request's title and arguments are not applied to it. A failure up to the
// creation of the native window removes the record and is rethrown. When the service closes
// midway, the id is still returned but the remaining steps are skipped.
QCoro::Task<QString> AppWindowManagerService::openWindow(AppWindowOpenRequest request) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString key = request.singletonKey.value_or(QString()).trimmed();
  if (!key.isEmpty()) {
    std::optional<AppWindowEntry> existing;
    for (const AppWindowEntry& e : registry_.windows()) {
      if (e.singletonKey() == key && e.lifecycleState() != AppWindowLifecycleState::closed) {
        existing = e;
        break;
      }
    }
    if (existing) {
      const QString existingId = existing->windowId();
      // A pending record belongs to a window whose opening is still under way, so a second request
      // joins it and does not make another window.
      if (existing->lifecycleState() == AppWindowLifecycleState::pending ||
          existingId == AppWindowRegistry::kMainWindowId || managed(existingId)) {
        co_await focusWindow(existingId);
        co_return existingId;
      }
      // A record left behind without a native window: replaced.
      registry_.closeWindow(existingId);
      syncPlatformViewsFromDispatcher();
    }
  }

  // Registered before the first wait of the opening, so that a request with the same singleton key
  // arriving meanwhile finds this record.
  const AppWindowEntry entry = registry_.openWindow(request);
  const QString windowId = entry.windowId();
  const bool modal = entry.containerType() == AppWindowContainerType::modalDialog;
  std::optional<qint64> parentViewId;
  qint64 viewId = -1;
  try {
    parentViewId = resolveParentViewId(entry);
    // Both prepare steps concern the next native window to be made, so they have to come before
    // createManagedWindow.
    co_await prepareNextWindowSpawnPosition(entry, parentViewId);
    if (!guard) co_return windowId;
    co_await prepareNextWindowChrome(entry);
    if (!guard) co_return windowId;
    createManagedWindow(entry);
    viewId = managed(windowId)->controller->viewId();
  } catch (...) {
    // Without this the record would stay behind with no window and keep its singleton key. After a
    // release the members are left alone.
    if (guard) {
      registry_.closeWindow(windowId);
      syncPlatformViewsFromDispatcher();
    }
    throw;
  }
  // Works only if the engine lists the view already; the posted retry below covers a view that
  // appears after this turn of the event loop.
  tryAttachManagedWindow(windowId);
  co_await applyWindowChrome(entry, viewId);
  if (!guard) co_return windowId;
  syncPlatformViewsFromDispatcher();
  scheduler().post([this, guard, windowId] {
    if (!guard) return;
    tryAttachManagedWindow(windowId);
    syncPlatformViewsFromDispatcher();
  });
  // Only a modal dialog is bound to its parent natively; for the other kinds the parent serves for
  // placement.
  if (modal) {
    co_await bindNativeParentWindow(viewId, parentViewId);
    if (!guard) co_return windowId;
  }
  co_await placeWindowOnCurrentScreen(viewId, parentViewId);
  if (!guard) co_return windowId;
  co_await activateWindow(windowId);
  co_return windowId;
}

// A named parent that has no record or no view gives no parent; the main window does not stand in
// for it. Only a modal dialog that names no parent falls back to the main window.
std::optional<qint64> AppWindowManagerService::resolveParentViewId(const AppWindowEntry& entry) const {
  const QString parentId = entry.parentWindowId().value_or(QString()).trimmed();
  if (!parentId.isEmpty()) {
    const auto parent = registry_.findById(parentId);
    return parent ? parent->viewId() : std::nullopt;
  }
  if (entry.containerType() == AppWindowContainerType::modalDialog) {
    const auto main = registry_.findById(AppWindowRegistry::kMainWindowId);
    return main ? main->viewId() : std::nullopt;
  }
  return std::nullopt;
}

QCoro::Task<void> AppWindowManagerService::prepareNextWindowSpawnPosition(AppWindowEntry entry,
                                                                          std::optional<qint64> parentViewId) {
  const bool hasParentId = !entry.parentWindowId().value_or(QString()).trimmed().isEmpty();
  // A plain dialog with a parent id is not included: it spawns on the current screen, and
  // placeWindowOnCurrentScreen centres it on the parent afterwards.
  const bool useParent = entry.containerType() == AppWindowContainerType::modalDialog ||
                         (entry.containerType() == AppWindowContainerType::regular && hasParentId);
  if (useParent && parentViewId) {
    try {
      co_await WindowControlService::prepareNextWindowSpawnOnParentByViewId(*parentViewId);
      co_return;
    } catch (...) {
      // The current screen stands in for a parent the runner cannot use.
      noteFailure("spawn-on-parent", QStringLiteral("parent=") + QString::number(*parentViewId));
    }
  }
  try {
    co_await WindowControlService::prepareNextWindowSpawnOnCurrentScreen();
  } catch (...) {
    noteFailure("spawn-on-screen");
  }
}

// A failure is only noted, and applyWindowChrome sends the same options again once there is a view
// id to address.
QCoro::Task<void> AppWindowManagerService::prepareNextWindowChrome(AppWindowEntry entry) {
  const QSizeF preferred = resolvePreferredSize(entry);
  const std::optional<QSizeF> min = minSizeHint(entry, preferred);
  const AppWindowChromeConfig& chrome = entry.chrome();
  try {
    co_await WindowControlService::prepareNextWindowChrome(chrome.fixedSize, chrome.disableMaximizeButton,
                                                           chrome.showSystemTitleBar, chrome.linuxUseDialogTypeHint,
                                                           preferred, min);
  } catch (...) {
    noteFailure("prepare-chrome");
  }
}

// Throws when no engine runs, before anything is added to managedWindows_. The delegate callbacks
// hold the id and a guard and no pointer to the ManagedWindow, so a late one looks the window up
// or, after a release, does nothing.
void AppWindowManagerService::createManagedWindow(const AppWindowEntry& entry) {
  UiEngine* engine = UiEngine::current();
  if (!engine) throw Error(QStringLiteral("No UI engine runs: a secondary window cannot be created"));
  const QSizeF preferred = resolvePreferredSize(entry);
  const auto constraints = buildPreferredConstraints(entry, preferred);
  const QString windowId = entry.windowId();
  const LifetimeGuard guard = lifetime_.guard();
  auto onCloseRequested = [this, guard, windowId] {
    // The delegate's callback cannot wait, so the close runs as a task of its own.
    if (guard) spawn(closeWindow(windowId));
  };
  auto onDestroyed = [this, guard, windowId] {
    if (guard) finalizeWindowClose(windowId);
  };
  auto window = std::make_unique<ManagedWindow>();
  window->windowId = windowId;
  window->containerType = entry.containerType();
  WindowController* controller = nullptr;
  if (entry.containerType() == AppWindowContainerType::regular) {
    controller = new RegularWindowController(
        *engine, preferred, constraints, entry.title(),
        std::make_unique<ManagedRegularWindowDelegate>(onCloseRequested, onDestroyed));
  } else {
    // Plain and modal dialogs share this controller; they differ later, in the native binding and
    // in how activateWindow ends.
    controller = new DialogWindowController(
        *engine, preferred, constraints, entry.title(),
        std::make_unique<ManagedDialogWindowDelegate>(onCloseRequested, onDestroyed));
  }
  window->controller = std::unique_ptr<WindowController, void (*)(WindowController*)>(controller,
                                                                                       &deleteControllerLater);
  managedWindows_.push_back(std::move(window));
}

// Attaches only when the engine has the view, so a record is not tied to a view that does not
// exist yet. Callers may repeat it until the view appears.
void AppWindowManagerService::tryAttachManagedWindow(const QString& windowId) {
  ManagedWindow* m = managed(windowId);
  UiEngine* engine = UiEngine::current();
  if (!m || !engine) return;
  const qint64 viewId = m->controller->viewId();
  if (engine->view(viewId)) registry_.attachPendingWindowToView(viewId, windowId);
}

QCoro::Task<void> AppWindowManagerService::applyWindowChrome(AppWindowEntry entry, qint64 viewId) {
  const QSizeF preferred = resolvePreferredSize(entry);
  const std::optional<QSizeF> min = minSizeHint(entry, preferred);
  const AppWindowChromeConfig& chrome = entry.chrome();
  try {
    co_await WindowControlService::configureWindowChromeByViewId(viewId, chrome.fixedSize,
                                                                 chrome.disableMaximizeButton,
                                                                 chrome.showSystemTitleBar,
                                                                 chrome.linuxUseDialogTypeHint, preferred, min);
  } catch (...) {
    noteFailure("configure-chrome", viewText(viewId));
  }
}

QCoro::Task<void> AppWindowManagerService::bindNativeParentWindow(qint64 viewId, std::optional<qint64> parentViewId) {
  // A window is not bound to itself, and without a parent view there is nothing to bind to.
  if (!parentViewId || *parentViewId == viewId) co_return;
  try {
    co_await WindowControlService::bindChildWindowToParentByViewId(viewId, *parentViewId);
  } catch (...) {
    noteFailure("bind-parent", viewText(viewId));
  }
}

// Centres on the parent's view when there is one other than the window's own, else on the current
// screen. A failure of both leaves the window where it is.
QCoro::Task<void> AppWindowManagerService::placeWindowOnCurrentScreen(qint64 viewId,
                                                                      std::optional<qint64> parentViewId) {
  if (parentViewId && *parentViewId != viewId) {
    try {
      co_await WindowControlService::centerWindowOnParentByViewId(viewId, *parentViewId);
      co_return;
    } catch (...) {
      // Centred on the current screen instead.
      noteFailure("center-on-parent", viewText(viewId));
    }
  }
  try {
    co_await WindowControlService::centerWindowOnCurrentScreen(viewId);
  } catch (...) {
    noteFailure("center-on-screen", viewText(viewId));
  }
}

QCoro::Task<void> AppWindowManagerService::activateWindow(QString windowId) {
  const LifetimeGuard guard = lifetime_.guard();
  ManagedWindow* m = managed(windowId);
  if (!m) co_return;
  const qint64 viewId = m->controller->viewId();
  const bool modal = m->containerType == AppWindowContainerType::modalDialog;
  // Asked twice, a gap apart: the window manager may refuse the first one.
  // Qt's own activation below still runs when the runner fails.
  try {
    co_await WindowControlService::activateWindowByViewId(viewId);
  } catch (...) {
    noteFailure("activate", viewText(viewId));
  }
  if (!guard) co_return;
  co_await scheduler().delay(kActivationGapMs);
  if (!guard) co_return;
  try {
    co_await WindowControlService::activateWindowByViewId(viewId);
  } catch (...) {
    noteFailure("activate-again", viewText(viewId));
  }
  // A modal dialog gets the two runner requests only. Other windows are also activated by their
  // controller, now and once more after the event loop has turned.
  if (!guard || modal) co_return;
  // Looked up again, since the window may have closed during the delay and m would then dangle.
  if (ManagedWindow* again = managed(windowId)) again->controller->activate();
  scheduler().post([this, guard, windowId] {
    if (!guard) return;
    if (ManagedWindow* later = managed(windowId)) later->controller->activate();
  });
}

// An unknown id is ignored. A record without a native window leads to a bus command, which carries
// no id, so its listeners cannot tell from it which window was meant. A failure to focus the main
// window reaches the caller, while failed activations of managed windows are only noted.
QCoro::Task<void> AppWindowManagerService::focusWindow(QString windowId) {
  const auto entry = registry_.findById(windowId);
  if (!entry) co_return;
  if (windowId == AppWindowRegistry::kMainWindowId) {
    co_await WindowControlService::focusCurrentWindow();
  } else if (managed(windowId)) {
    co_await activateWindow(windowId);
  } else {
    dispatchCommand(AppWindowCommand{});
  }
}

// Resumes when the window has been finalised, by its own report or after kCloseTimeoutMs. An id
// without a native window just loses its record. Calls made during a running close share its
// waiter, so destroy() is requested once.
QCoro::Task<void> AppWindowManagerService::closeWindow(QString windowId) {
  const LifetimeGuard guard = lifetime_.guard();
  ManagedWindow* m = managed(windowId);
  if (!m) {
    registry_.closeWindow(windowId);
    co_return;
  }
  if (auto it = closeWaiters_.find(windowId); it != closeWaiters_.end()) {
    const std::shared_ptr<detail::CloseWaiter> shared = it->second;
    // The 0 means no limit here: the first closer has one, and while the service lives its timeout
    // finalises the window, which completes this shared waiter too.
    co_await detail::CloseWaitAwaiter(shared, 0);
    co_return;
  }
  const auto waiter = std::make_shared<detail::CloseWaiter>();
  // Stored before destroy(), because the destruction may be reported from inside that call, and
  // finalizeWindowClose must then find the waiter. The wait below sees it completed and does not
  // suspend.
  closeWaiters_[windowId] = waiter;
  if (!m->controller->isDestroyed()) {
    try {
      m->controller->destroy();
    } catch (...) {
      // Clears the record and wakes other closers before the caller gets the exception.
      finalizeWindowClose(windowId);
      throw;
    }
  }
  const bool completed = co_await detail::CloseWaitAwaiter(waiter, kCloseTimeoutMs);
  if (completed || !guard) co_return;
  // The toolkit never reported the window gone: take it down ourselves so
  // that no window stays on screen without a record behind it.
  if (ManagedWindow* stuck = managed(windowId)) stuck->controller->destroyNow();
  // If destroyNow() has reported the destruction, the window is finalised already and this call
  // finds neither window nor waiter.
  finalizeWindowClose(windowId);
}

// Takes the window, its record and its waiter out of the manager. It can run twice for one id, so
// the window and the waiter are each looked up before they are used.
void AppWindowManagerService::finalizeWindowClose(const QString& windowId) {
  auto it = std::find_if(managedWindows_.begin(), managedWindows_.end(),
                         [&](const auto& m) { return m->windowId == windowId; });
  if (it != managedWindows_.end()) {
    std::unique_ptr<ManagedWindow> window = std::move(*it);
    // Gone from the list before its controller is released, so no look-up returns a window that is
    // being taken apart.
    managedWindows_.erase(it);
    window->disposeResizeState();
  }
  registry_.closeWindow(windowId);
  std::shared_ptr<detail::CloseWaiter> waiter;
  if (auto w = closeWaiters_.find(windowId); w != closeWaiters_.end()) {
    waiter = w->second;
    // Erased before completion, so a resumed closer that starts another close does not meet the
    // spent waiter.
    closeWaiters_.erase(w);
  }
  syncPlatformViewsFromDispatcher();
  // Last: completing resumes the closers right here.
  if (waiter) waiter->complete();
}

// Goes through a copy of the ids, since each close shrinks the list; windows opened meanwhile are
// not included. Closes run one after another, each with its own time limit, and an exception from
// one ends the loop.
QCoro::Task<void> AppWindowManagerService::closeAllSecondaryWindows() {
  const LifetimeGuard guard = lifetime_.guard();
  const QStringList ids = managedWindowIds();
  for (const QString& id : ids) {
    co_await closeWindow(id);
    if (!guard) co_return;
  }
}

void AppWindowManagerService::syncPlatformViewsFromDispatcher() {
  UiEngine* engine = UiEngine::current();
  if (!engine) return;
  const QList<UiEngine::ViewMetrics> views = engine->viewMetrics();
  if (!views.isEmpty()) syncPlatformViews(views);
}

// Brings the records in line with the listed views. An empty list is taken as no information, not
// as the loss of every window. When the main window has a recorded view that is no longer listed,
// the secondary windows are closed and the registry is not synced; otherwise it gets the primary
// view and all the ids, and then managed windows are tied to their own views again.
void AppWindowManagerService::syncPlatformViews(const QList<UiEngine::ViewMetrics>& views) {
  if (views.isEmpty()) return;
  const auto listed = [&](qint64 id) {
    return std::any_of(views.begin(), views.end(), [id](const auto& v) { return v.viewId == id; });
  };
  const auto main = registry_.findById(AppWindowRegistry::kMainWindowId);
  if (main && main->viewId() && !listed(*main->viewId())) {
    closeSecondaryWindowsAfterMainWindowClosed();
    return;
  }
  // The main view is listed or not known yet, so a later loss of it must be handled afresh.
  mainWindowCloseHandled_ = false;
  std::vector<qint64> ids;
  ids.reserve(static_cast<size_t>(views.size()));
  for (const auto& v : views) ids.push_back(v.viewId);
  registry_.syncViews(resolvePrimaryViewId(views), ids);
  reattachManagedWindowsToViews(views);
}

// The main window keeps its recorded view while that is listed. Otherwise the largest physical
// area wins, and the lower id on a tie: areas 800, 900 and 900 with ids 1, 5 and 3 give 3. The
// list must not be empty.
qint64 AppWindowManagerService::resolvePrimaryViewId(const QList<UiEngine::ViewMetrics>& views) const {
  const auto main = registry_.findById(AppWindowRegistry::kMainWindowId);
  if (main && main->viewId()) {
    for (const auto& v : views) {
      if (v.viewId == *main->viewId()) return v.viewId;
    }
  }
  qint64 chosen = views.front().viewId;
  qint64 largest = qint64(views.front().physicalSize.width()) * views.front().physicalSize.height();
  for (qsizetype i = 1; i < views.size(); ++i) {
    const auto& v = views[i];
    const qint64 area = qint64(v.physicalSize.width()) * v.physicalSize.height();
    if (area > largest || (area == largest && v.viewId < chosen)) {
      largest = area;
      chosen = v.viewId;
    }
  }
  // An engine with an implicit view would offer it here when every area is
  // zero; ours attaches the root without one, so the choice stands.
  return chosen;
}

// Walks a copy of the ids and looks each one up, so the loop holds even if the managed list
// changes on the way. A window whose view is not listed is passed over.
void AppWindowManagerService::reattachManagedWindowsToViews(const QList<UiEngine::ViewMetrics>& views) {
  for (const QString& id : managedWindowIds()) {
    ManagedWindow* m = managed(id);
    if (!m) continue;
    const qint64 viewId = m->controller->viewId();
    const bool listed = std::any_of(views.begin(), views.end(), [viewId](const auto& v) { return v.viewId == viewId; });
    if (listed) registry_.reattachWindowToView(viewId, id);
  }
}

// Each finalised window syncs the views again and, with the main view still missing, comes back
// here. The flag keeps that from starting the closes a second time.
void AppWindowManagerService::closeSecondaryWindowsAfterMainWindowClosed() {
  if (mainWindowCloseHandled_) return;
  mainWindowCloseHandled_ = true;
  // Started side by side, so one window that waits out its time limit does not hold up the others.
  for (const QString& id : managedWindowIds()) spawn(closeAfterMainWindowClosed(id));
  // Checks the views once more after this turn of the event loop; if the main view is listed
  // again, that sync clears the flag.
  scheduler().post([this, guard = lifetime_.guard()] {
    if (guard) syncPlatformViewsFromDispatcher();
  });
}

// Runs as a detached task, so a failure is noted here and not passed to a caller.
QCoro::Task<void> AppWindowManagerService::closeAfterMainWindowClosed(QString windowId) {
  const LifetimeGuard guard = lifetime_.guard();
  bool failed = false;
  try {
    co_await closeWindow(windowId);
  } catch (...) {
    // The record goes even when the close failed.
    noteFailure("close-after-main", QStringLiteral("window=") + windowId);
    failed = true;
  }
  if (failed && guard) finalizeWindowClose(windowId);
}

std::optional<AppWindowEntry> AppWindowManagerService::resolveWindowEntryForViewId(qint64 viewId) const {
  const auto entry = registry_.findByViewId(viewId);
  // A missing record or a reusable placeholder gives way to the managed window whose controller
  // owns the view. If no such window has a record, the first result stands, placeholder included.
  if (!entry || entry->canReuseAsPlaceholder()) {
    for (const auto& m : managedWindows_) {
      if (m->controller && m->controller->viewId() == viewId) {
        if (auto own = registry_.findById(m->windowId)) return own;
      }
    }
  }
  return entry;
}

// Each call overwrites the waiting height and restarts the delay, so a burst ends in one resize:
// 300, 320 and 340 in quick succession apply 340 only. Heights that are not finite and positive
// are ignored.
void AppWindowManagerService::resizeManagedWindowHeight(const QString& windowId, double height) {
  ManagedWindow* m = managed(windowId);
  if (!m || !usable(height)) return;
  m->pendingResize = detail::ManagedWindowResizeRequest{height};
  scheduleManagedWindowResizeFlush(windowId, kResizeFlushDelayMs);
}

void AppWindowManagerService::scheduleManagedWindowResizeFlush(const QString& windowId, qint64 delayMs) {
  ManagedWindow* m = managed(windowId);
  if (!m) return;
  m->resizeFlushTimer.cancel();
  m->resizeFlushTimer = scheduler().singleShot(delayMs, [this, guard = lifetime_.guard(), windowId] {
    if (!guard) return;
    ManagedWindow* w = managed(windowId);
    if (!w) return;
    // The timer has fired, so its handle is dropped first; the flush may store a new one in its
    // place.
    w->resizeFlushTimer = TimerHandle();
    flushManagedWindowResize(windowId);
  });
}

// While an earlier resize is settling, the waiting height is kept and the flush is tried again
// after kResizeRetryMs. For a destroyed controller the height is dropped.
void AppWindowManagerService::flushManagedWindowResize(const QString& windowId) {
  ManagedWindow* m = managed(windowId);
  if (!m || !m->pendingResize) return;
  if (m->resizeInProgress) {
    scheduleManagedWindowResizeFlush(windowId, kResizeRetryMs);
    return;
  }
  if (m->controller->isDestroyed()) {
    m->pendingResize.reset();
    return;
  }
  applyManagedWindowResize(*m, m->controller->contentSize());
}

// Changes the height and holds the width. The last applied width goes before the measured one, so
// small differences in measurement do not add up over repeated resizes; kMinWidth is the floor.
void AppWindowManagerService::applyManagedWindowResize(ManagedWindow& window, const QSizeF& currentSize) {
  const double requested = window.pendingResize ? window.pendingResize->height : 0;
  double width = currentSize.width() > 0 ? currentSize.width() : 0;
  if (window.lastAppliedSize && window.lastAppliedSize->width() > 0) width = window.lastAppliedSize->width();
  if (width <= detail::ManagedWindowResizeRequest::kMinWidth) width = detail::ManagedWindowResizeRequest::kMinWidth;
  const double height = requested > 0 ? requested : 0;
  // Cleared ahead of the early returns, so a request that needs no change is not tried again.
  window.pendingResize.reset();
  if (!usable(width) || !usable(height)) return;
  const QSizeF target(width, height);
  // Less than half a pixel on both sides counts as equal: 300.4 matches 300, 300.5 does not.
  const auto near = [](const QSizeF& a, const QSizeF& b) {
    return std::abs(a.width() - b.width()) < 0.5 && std::abs(a.height() - b.height()) < 0.5;
  };
  if (near(target, currentSize)) {
    window.lastAppliedSize = target;
    return;
  }
  // This target was the last one applied, so it is not sent again even if the window measures
  // differently.
  if (window.lastAppliedSize && near(target, *window.lastAppliedSize)) return;
  window.resizeInProgress = true;
  window.lastAppliedSize = target;
  // The limits move before the size, because those of the previous resize still pin the window to
  // its old size. This also pins a window that was resizable until now.
  window.controller->setConstraints(WindowSizeConstraints{target, target});
  window.controller->setSize(target);
  window.resizeSettleTimer.cancel();
  const QString windowId = window.windowId;
  // A fixed settling time stands in for a report that the resize is done. A height that arrived
  // meanwhile is still in pendingResize and gets its flush from here.
  window.resizeSettleTimer = scheduler().singleShot(kResizeSettleMs, [this, guard = lifetime_.guard(), windowId] {
    if (!guard) return;
    ManagedWindow* w = managed(windowId);
    if (!w) return;
    w->resizeInProgress = false;
    w->resizeSettleTimer = TimerHandle();
    if (w->pendingResize) scheduleManagedWindowResizeFlush(windowId, kResizeFollowUpMs);
  });
}

// The record is updated even when the id has no native window to retitle.
void AppWindowManagerService::updateWindowTitle(const QString& windowId, const QString& title) {
  registry_.updateWindowTitle(windowId, title);
  if (ManagedWindow* m = managed(windowId)) m->controller->setTitle(title);
}

void AppWindowManagerService::updateWindowArguments(const QString& windowId, const Value& arguments) {
  registry_.updateWindowArguments(windowId, arguments);
}

void AppWindowManagerService::dispatchCommand(const AppWindowCommand& command) { commandBus_->dispatch(command); }

void AppWindowManagerService::onClose() {
  // No waits and no record changes: the process is going. Releasing the
  // lifetime detaches the delegates of the windows taken down here and
  // silences the coroutines and callbacks still pending.
  lifetime_.release();
  // The list is emptied before the windows are taken down, so a look-up made during destroyNow()
  // finds none of them.
  auto windows = std::move(managedWindows_);
  managedWindows_.clear();
  for (auto& m : windows) {
    m->disposeResizeState();
    if (m->controller && !m->controller->isDestroyed()) m->controller->destroyNow();
  }
}

}  // namespace kw
