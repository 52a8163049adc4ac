#include "runner/window_control_channel.h"

#include "runner/main_window.h"
#include "runner/window_control_arguments.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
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

const QHash<QString, WindowControlMethod>& currentWindowMethods() {
  static const QHash<QString, WindowControlMethod> methods{
      {QStringLiteral("focusCurrentWindow"),
       [](MainWindow& w, const MethodCall&) {
         if (!w.isActiveWindow()) {
           w.raise();
           w.activateWindow();
         }
         return Value();
       }},
      {QStringLiteral("closeCurrentWindow"),
       [](MainWindow& w, const MethodCall&) {
         w.close();
         return Value();
       }},
      {QStringLiteral("minimizeCurrentWindow"),
       [](MainWindow& w, const MethodCall&) {
         w.showMinimized();
         return Value();
       }},
      {QStringLiteral("maximizeCurrentWindow"),
       [](MainWindow& w, const MethodCall&) {
         if (!w.isMaximized()) setStateFlag(w, Qt::WindowMaximized, true);
         return Value();
       }},
      {QStringLiteral("unmaximizeCurrentWindow"),
       [](MainWindow& w, const MethodCall&) {
         if (w.isMaximized()) setStateFlag(w, Qt::WindowMaximized, false);
         return Value();
       }},
      {QStringLiteral("isCurrentWindowMaximized"),
       [](MainWindow& w, const MethodCall&) { return Value(w.isMaximized()); }},
      {QStringLiteral("setCurrentWindowFullscreen"),
       [](MainWindow& w, const MethodCall& call) {
         const bool fullscreen = readFlagArgument(call.arguments, QStringLiteral("fullscreen"));
         if (w.isFullScreen() != fullscreen) setStateFlag(w, Qt::WindowFullScreen, fullscreen);
         return Value();
       }},
      {QStringLiteral("isCurrentWindowFullscreen"),
       [](MainWindow& w, const MethodCall&) { return Value(w.isFullScreen()); }},
      {QStringLiteral("startCurrentWindowDrag"),
       [](MainWindow& w, const MethodCall&) {
         // Only a press that is still held can become a window-manager move.
         if (QGuiApplication::mouseButtons() != Qt::NoButton) {
           if (QWindow* handle = w.windowHandle()) handle->startSystemMove();
         }
         return Value();
       }},
  };
  return methods;
}

void answerWindowControlCall(const QPointer<MainWindow>& window, const MethodCall& call,
                             const MethodResult& result) {
  if (!window) {
    result.success();
    return;
  }
  const auto& methods = currentWindowMethods();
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
