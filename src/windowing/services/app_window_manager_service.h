#pragma once

#include "engine/ui_engine.h"
#include "engine/window_controller.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "windowing/models/app_window_command.h"
#include "windowing/models/app_window_entry.h"
#include "windowing/models/app_window_open_request.h"
#include "windowing/services/app_window_registry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class AppWindowCommandBus;
class AppWindowSceneFactory;

namespace detail {

// A completion that can be awaited by several closers at once.
class CloseWaiter {
 public:
  bool isCompleted() const { return completed_; }
  void complete();
  // Runs once the waiter completes (at once when it already has).
  void whenCompleted(std::function<void()> callback);

 private:
  bool completed_ = false;
  std::vector<std::function<void()>> callbacks_;
};

// The latest unapplied height request of a window.
struct ManagedWindowResizeRequest {
  double height = 0;
  static constexpr double kMinWidth = 400;
  static constexpr double kMinHeight = 0;
};

// One native secondary window.
struct ManagedWindow {
  QString windowId;
  AppWindowContainerType containerType = AppWindowContainerType::regular;
  // Deleted later, not at once: its own delegate call may be on the stack.
  std::unique_ptr<WindowController, void (*)(WindowController*)> controller{nullptr, nullptr};
  std::optional<ManagedWindowResizeRequest> pendingResize;
  std::optional<QSizeF> lastAppliedSize;
  TimerHandle resizeFlushTimer;
  TimerHandle resizeSettleTimer;
  bool resizeInProgress = false;

  void disposeResizeState();
};

}  // namespace detail

// Opens, focuses, resizes, retitles and closes the secondary windows. Each
// is a further view of the one engine in a native window of the right kind;
// its record lives in the registry, its native details (placement, chrome,
// parent binding, activation) go over the window-control channel.
class AppWindowManagerService : public Service {
 public:
  AppWindowManagerService(AppWindowCommandBus& commandBus, AppWindowSceneFactory& sceneFactory);
  ~AppWindowManagerService() override;

  static AppWindowManagerService& to();

  AppWindowRegistry& registry() { return registry_; }
  const AppWindowRegistry& registry() const { return registry_; }
  AppWindowCommandBus& commandBus() const { return *commandBus_; }
  AppWindowSceneFactory& sceneFactory() const { return *sceneFactory_; }

  std::vector<AppWindowEntry> windows() const { return registry_.windows(); }
  std::vector<AppWindowEntry> pendingWindows() const { return registry_.pendingWindows(); }
  std::optional<AppWindowEntry> findWindowById(const QString& windowId) const { return registry_.findById(windowId); }

  // Opens the window, or focuses the open singleton of the request's key;
  // gives the window id.
  QCoro::Task<QString> openWindow(AppWindowOpenRequest request);
  QCoro::Task<void> focusWindow(QString windowId);
  // Closes and waits until the window is gone, at most 1,200 ms.
  QCoro::Task<void> closeWindow(QString windowId);
  // Closes every managed window, one after another.
  QCoro::Task<void> closeAllSecondaryWindows();

  // Brings the registry in line with the engine's views.
  void syncPlatformViews(const QList<UiEngine::ViewMetrics>& views);
  // The record to render in a view.
  std::optional<AppWindowEntry> resolveWindowEntryForViewId(qint64 viewId) const;

  // Queues a batched change of the window's content height.
  void resizeManagedWindowHeight(const QString& windowId, double height);
  void updateWindowTitle(const QString& windowId, const QString& title);
  void updateWindowArguments(const QString& windowId, const Value& arguments);
  void dispatchCommand(const AppWindowCommand& command);

  void onClose() override;

  // The ids of the windows that have a native window, in opening order.
  QStringList managedWindowIds() const;
  // The controller of a managed window, or null.
  WindowController* controllerOf(const QString& windowId) const;

  static constexpr qint64 kCloseTimeoutMs = 1200;
  static constexpr qint64 kActivationGapMs = 32;
  static constexpr qint64 kResizeFlushDelayMs = 48;
  static constexpr qint64 kResizeRetryMs = 120;
  static constexpr qint64 kResizeSettleMs = 180;
  static constexpr qint64 kResizeFollowUpMs = 16;

 private:
  detail::ManagedWindow* managed(const QString& windowId) const;
  std::optional<qint64> resolveParentViewId(const AppWindowEntry& entry) const;
  QCoro::Task<void> prepareNextWindowSpawnPosition(AppWindowEntry entry, std::optional<qint64> parentViewId);
  QCoro::Task<void> prepareNextWindowChrome(AppWindowEntry entry);
  void createManagedWindow(const AppWindowEntry& entry);
  void tryAttachManagedWindow(const QString& windowId);
  QCoro::Task<void> applyWindowChrome(AppWindowEntry entry, qint64 viewId);
  QCoro::Task<void> bindNativeParentWindow(qint64 viewId, std::optional<qint64> parentViewId);
  QCoro::Task<void> placeWindowOnCurrentScreen(qint64 viewId, std::optional<qint64> parentViewId);
  QCoro::Task<void> activateWindow(QString windowId);
  void finalizeWindowClose(const QString& windowId);
  QCoro::Task<void> closeAfterMainWindowClosed(QString windowId);
  void closeSecondaryWindowsAfterMainWindowClosed();
  void syncPlatformViewsFromDispatcher();
  qint64 resolvePrimaryViewId(const QList<UiEngine::ViewMetrics>& views) const;
  void reattachManagedWindowsToViews(const QList<UiEngine::ViewMetrics>& views);
  void scheduleManagedWindowResizeFlush(const QString& windowId, qint64 delayMs);
  void flushManagedWindowResize(const QString& windowId);
  void applyManagedWindowResize(detail::ManagedWindow& window, const QSizeF& currentSize);

  AppWindowRegistry registry_;
  AppWindowCommandBus* commandBus_;
  AppWindowSceneFactory* sceneFactory_;
  // Insertion-ordered: the opening order.
  std::vector<std::unique_ptr<detail::ManagedWindow>> managedWindows_;
  std::map<QString, std::shared_ptr<detail::CloseWaiter>> closeWaiters_;
  bool mainWindowCloseHandled_ = false;
  // Released on close and with the manager: coroutines and deferred
  // callbacks check its guard after every wait.
  Lifetime lifetime_;
};

}  // namespace kw
