#include "runner/window_control_channel.h"

#include "foundation/scheduler.h"
#include "runner/engine_windows.h"
#include "runner/main_window.h"
#include "runner/modal_child_windows.h"
#include "runner/pointer_window_mover.h"
#include "runner/window_chrome.h"
#include "runner/window_control_arguments.h"
#include "runner/window_manager_probe.h"
#include "runner/window_placement.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QWindow>

#include <functional>

namespace kw {
namespace {

// What one method does; the answer is the method's reply.
using WindowControlMethod = std::function<Value(MainWindow& window, const MethodCall& call)>;

// Maximised and full screen are separate states, as on the other desktops:
// changing one leaves the other as it was.
void setStateFlag(QWidget& window, Qt::WindowState flag, bool on) {
  const Qt::WindowStates states = window.windowState();
  window.setWindowState(on ? states | flag : states & ~flag);
}

void focusWindow(QWidget& w) {
  if (!w.isActiveWindow()) {
    w.raise();
    w.activateWindow();
  }
}

// Without a window manager nothing would carry these out: the window keeps
// its state instead of recording one it never took.
void maximizeWindow(QWidget& w) {
  if (!w.isMaximized() && windowManagerRuns()) setStateFlag(w, Qt::WindowMaximized, true);
}

void minimizeWindow(QWidget& w) {
  if (windowManagerRuns()) w.showMinimized();
}

void unmaximizeWindow(QWidget& w) {
  if (w.isMaximized()) setStateFlag(w, Qt::WindowMaximized, false);
}

void setWindowFullscreen(QWidget& w, const Value& arguments) {
  const bool fullscreen = readFlagArgument(arguments, QStringLiteral("fullscreen"));
  if (w.isFullScreen() != fullscreen && (!fullscreen || windowManagerRuns())) {
    setStateFlag(w, Qt::WindowFullScreen, fullscreen);
  }
}

// Only a press that is still held can become a window-manager move or
// resize; a system move follows the pointer, so it needs no position.
// Where the window system refuses (no window manager), the window follows
// the pointer itself until the release, from the press the bar reports (the
// pointer has already left it by the drag threshold).
void startWindowDrag(QWidget& w, const Value& arguments) {
  if (QGuiApplication::mouseButtons() == Qt::NoButton) return;
  QWindow* handle = w.windowHandle();
  if (!handle || handle->startSystemMove()) return;
  const Value x = arguments.isMap() ? arguments.value(QStringLiteral("globalX")) : Value();
  const Value y = arguments.isMap() ? arguments.value(QStringLiteral("globalY")) : Value();
  const QPoint press = x.isNumber() && y.isNumber() ? QPointF(x.toDouble(), y.toDouble()).toPoint() : QCursor::pos();
  PointerWindowMover::startMove(&w, press);
}

void startWindowResize(QWidget& w, const Value& arguments) {
  const std::optional<Qt::Edges> edges = readEdgesArgument(arguments);
  if (!edges || QGuiApplication::mouseButtons() == Qt::NoButton) return;
  QWindow* handle = w.windowHandle();
  if (handle && !handle->startSystemResize(*edges)) PointerWindowMover::startResize(&w, *edges, QCursor::pos());
}

// Brings the window of the view forward; while the engine has not created
// it yet, looks again up to retriesLeft times, 16 ms apart.
void activateWindowWithRetry(const QPointer<MainWindow>& mainWindow, qint64 viewId, int retriesLeft) {
  if (!mainWindow) return;
  if (QWidget* w = windowForViewId(viewId)) {
    w->raise();
    w->activateWindow();
    return;
  }
  if (retriesLeft < 1) return;
  scheduler().singleShot(16, [mainWindow, viewId, retriesLeft] {
    activateWindowWithRetry(mainWindow, viewId, retriesLeft - 1);
  });
}

// A command on the window of "targetViewId"; skipped when there is none.
WindowControlMethod onTarget(std::function<void(QWidget& target, const Value& arguments)> action) {
  return [action = std::move(action)](MainWindow&, const MethodCall& call) {
    const std::optional<qint64> id = readViewIdArgument(call.arguments, QStringLiteral("targetViewId"));
    if (QWidget* target = id ? windowForViewId(*id) : nullptr) action(*target, call.arguments);
    return Value();
  };
}

// A query on the window of "targetViewId"; false when there is none.
WindowControlMethod queryTarget(std::function<bool(QWidget& target)> query) {
  return [query = std::move(query)](MainWindow&, const MethodCall& call) {
    const std::optional<qint64> id = readViewIdArgument(call.arguments, QStringLiteral("targetViewId"));
    QWidget* target = id ? windowForViewId(*id) : nullptr;
    return Value(target ? query(*target) : false);
  };
}

WindowControlMethod command(std::function<void(MainWindow& window, const Value& arguments)> action) {
  return [action = std::move(action)](MainWindow& w, const MethodCall& call) {
    action(w, call.arguments);
    return Value();
  };
}

const QHash<QString, WindowControlMethod>& windowControlMethods() {
  static const QHash<QString, WindowControlMethod> methods{
      // The current window is always the main window.
      {QStringLiteral("focusCurrentWindow"), command([](MainWindow& w, const Value&) { focusWindow(w); })},
      {QStringLiteral("closeCurrentWindow"), command([](MainWindow& w, const Value&) { w.close(); })},
      {QStringLiteral("minimizeCurrentWindow"), command([](MainWindow& w, const Value&) { minimizeWindow(w); })},
      {QStringLiteral("maximizeCurrentWindow"), command([](MainWindow& w, const Value&) { maximizeWindow(w); })},
      {QStringLiteral("unmaximizeCurrentWindow"),
       command([](MainWindow& w, const Value&) { unmaximizeWindow(w); })},
      {QStringLiteral("isCurrentWindowMaximized"),
       [](MainWindow& w, const MethodCall&) { return Value(w.isMaximized()); }},
      {QStringLiteral("setCurrentWindowFullscreen"),
       command([](MainWindow& w, const Value& arguments) { setWindowFullscreen(w, arguments); })},
      {QStringLiteral("isCurrentWindowFullscreen"),
       [](MainWindow& w, const MethodCall&) { return Value(w.isFullScreen()); }},
      {QStringLiteral("startCurrentWindowDrag"),
       command([](MainWindow& w, const Value& arguments) { startWindowDrag(w, arguments); })},
      {QStringLiteral("startCurrentWindowResize"),
       command([](MainWindow& w, const Value& arguments) { startWindowResize(w, arguments); })},

      // Windows named by their view.
      {QStringLiteral("closeWindowByViewId"), onTarget([](QWidget& t, const Value&) { t.close(); })},
      {QStringLiteral("minimizeWindowByViewId"), onTarget([](QWidget& t, const Value&) { minimizeWindow(t); })},
      {QStringLiteral("maximizeWindowByViewId"), onTarget([](QWidget& t, const Value&) { maximizeWindow(t); })},
      {QStringLiteral("unmaximizeWindowByViewId"),
       onTarget([](QWidget& t, const Value&) { unmaximizeWindow(t); })},
      {QStringLiteral("isWindowMaximizedByViewId"), queryTarget([](QWidget& t) { return t.isMaximized(); })},
      {QStringLiteral("setWindowFullscreenByViewId"),
       onTarget([](QWidget& t, const Value& arguments) { setWindowFullscreen(t, arguments); })},
      {QStringLiteral("isWindowFullscreenByViewId"), queryTarget([](QWidget& t) { return t.isFullScreen(); })},
      {QStringLiteral("startWindowDragByViewId"),
       onTarget([](QWidget& t, const Value& arguments) { startWindowDrag(t, arguments); })},
      {QStringLiteral("startWindowResizeByViewId"),
       onTarget([](QWidget& t, const Value& arguments) { startWindowResize(t, arguments); })},

      // Placement.
      {QStringLiteral("centerWindowOnCurrentScreen"),
       [](MainWindow& w, const MethodCall& call) {
         const std::optional<qint64> id = readViewIdArgument(call.arguments, QStringLiteral("targetViewId"));
         if (QWidget* target = id ? windowForViewId(*id) : nullptr) {
           // The main window stays on its own screen; the reference of the
           // others may be a window on another monitor.
           QWidget* reference = target == &w ? target : resolveReferenceWindow(w, *id);
           const QRect area = visibleFrameOf(reference);
           placeWindowInArea(target, area, QRectF(area).center());
         }
         return Value();
       }},
      {QStringLiteral("centerWindowOnParentByViewId"),
       [](MainWindow&, const MethodCall& call) {
         const std::optional<qint64> id = readViewIdArgument(call.arguments, QStringLiteral("targetViewId"));
         const std::optional<qint64> parentId = readViewIdArgument(call.arguments, QStringLiteral("parentViewId"));
         if (!id || !parentId || *id == *parentId) return Value();
         QWidget* target = windowForViewId(*id);
         QWidget* parent = windowForViewId(*parentId);
         if (target && parent) {
           placeWindowInArea(target, visibleFrameOf(parent), QRectF(frameOf(parent)).center());
         }
         return Value();
       }},
      {QStringLiteral("prepareNextWindowSpawnOnCurrentScreen"),
       command([](MainWindow& w, const Value&) { preparePendingSpawnOnCurrentScreen(w); })},
      {QStringLiteral("prepareNextWindowSpawnOnParentByViewId"),
       command([](MainWindow& w, const Value& arguments) {
         if (auto parentId = readViewIdArgument(arguments, QStringLiteral("parentViewId"))) {
           preparePendingSpawnOnParent(w, *parentId);
         }
       })},

      // Chrome, focus and modality.
      {QStringLiteral("prepareNextWindowChrome"),
       command([](MainWindow&, const Value& arguments) { preparePendingChrome(readWindowChrome(arguments)); })},
      {QStringLiteral("configureWindowChromeByViewId"),
       onTarget([](QWidget& t, const Value& arguments) { applyWindowChrome(&t, readWindowChrome(arguments)); })},
      {QStringLiteral("activateWindowByViewId"),
       command([](MainWindow& w, const Value& arguments) {
         if (auto id = readViewIdArgument(arguments, QStringLiteral("targetViewId"))) {
           activateWindowWithRetry(QPointer<MainWindow>(&w), *id, 8);
         }
       })},
      {QStringLiteral("bindChildWindowToParentByViewId"),
       command([](MainWindow& w, const Value& arguments) {
         const std::optional<qint64> child = readViewIdArgument(arguments, QStringLiteral("childViewId"));
         const std::optional<qint64> parent = readViewIdArgument(arguments, QStringLiteral("parentViewId"));
         if (child && parent) attachModalChild(w, *child, *parent);
       })},
  };
  return methods;
}

void answerWindowControlCall(const QPointer<MainWindow>& window, const MethodCall& call,
                             const MethodResult& result) {
  if (!window) {
    result.success();
    return;
  }
  const auto& methods = windowControlMethods();
  auto it = methods.constFind(call.method);
  if (it == methods.constEnd()) {
    result.notImplemented();
    return;
  }
  result.success(it.value()(*window, call));
}

}  // namespace

void registerWindowControlChannel(MainWindow& window, EngineView& view) {
  PluginRegistrar& registrar =
      view.engine().registrarForPlugin(QStringLiteral("WindowControlChannel"), view.viewId());
  MethodChannel channel(QStringLiteral("jov_view/window_control"), registrar.messenger());
  channel.setMethodCallHandler(
      [window = QPointer<MainWindow>(&window)](const MethodCall& call, MethodResult result) {
        handleWindowControlCall(window, call, std::move(result));
      });
}

void handleWindowControlCall(const QPointer<MainWindow>& window, const MethodCall& call, MethodResult result) {
  // Never act inside the delivery itself: a close or a state change could
  // re-enter whatever sent the call.
  auto answer = [window, call, result = std::move(result)] { answerWindowControlCall(window, call, result); };
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(answer), Qt::QueuedConnection);
  } else {
    answer();
  }
}

}  // namespace kw
