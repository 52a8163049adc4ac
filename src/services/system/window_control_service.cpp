/*
 * Turns typed calls into method calls on one platform channel, and the answers into bools or plain
 * completion. A public operation picks the method name, packs its parameters into a Value object
 * under string keys and hands both to invokeBool or invokeVoid, which await the channel and sort
 * its failures. The operations are not coroutines themselves: they return the helper's task, so a
 * failure surfaces where the caller awaits it. The channel object is shared by all calls.
 */
#include "services/system/window_control_service.h"

#include <cmath>

namespace kw {
namespace {

// The one platform error code that both helpers absorb; a PlatformException with a different code
// is rethrown by them.
bool isUnavailable(const PlatformException& e) { return e.code() == QLatin1String("UNAVAILABLE"); }

// std::llround sends halves away from zero whatever the current rounding mode: 800.5 becomes 801
// and -0.5 becomes -1, where a plain cast would cut both towards zero.
qint64 roundHalfAwayFromZero(double value) { return static_cast<qint64>(std::llround(value)); }

}  // namespace

const QString WindowControlService::kChannelName = QStringLiteral("jov_view/window_control");

// The function-local static is built once, on the first call. It reads the global kChannelName, so
// it must not be reached from another file's static initialiser, which may run before that name
// exists.
const MethodChannel& WindowControlService::channel() {
  static const MethodChannel channel(kChannelName);
  return channel;
}

// Both parameters are taken by value because the coroutine frame must own them: the calling
// operation returns as soon as this suspends, and references to its temporaries would dangle at
// the co_await.
QCoro::Task<bool> WindowControlService::invokeBool(QString method, Value arguments) {
  try {
    const Value answer = co_await channel().invokeMethod(method, arguments);
    // An answer that does not compare equal to true, whatever it holds, yields false rather than
    // an error.
    co_return answer == Value(true);
  } catch (const MissingPluginException&) {
    co_return false;
  } catch (const PlatformException& e) {
    // A bare throw passes on the exception in flight unchanged, and the task hands it to whoever
    // awaits. UNAVAILABLE falls through to the co_return below.
    if (!isUnavailable(e)) throw;
  }
  co_return false;
}

// Runs like invokeBool but drops the answer, so completion does not prove that the window changed:
// a missing plugin and UNAVAILABLE end the task just as success does.
QCoro::Task<void> WindowControlService::invokeVoid(QString method, Value arguments) {
  try {
    co_await channel().invokeMethod(method, arguments);
  } catch (const MissingPluginException&) {
  } catch (const PlatformException& e) {
    if (!isUnavailable(e)) throw;
  }
}

QCoro::Task<void> WindowControlService::focusCurrentWindow() {
  return invokeVoid(QStringLiteral("focusCurrentWindow"));
}

QCoro::Task<void> WindowControlService::closeCurrentWindow() {
  return invokeVoid(QStringLiteral("closeCurrentWindow"));
}

QCoro::Task<void> WindowControlService::minimizeCurrentWindow() {
  return invokeVoid(QStringLiteral("minimizeCurrentWindow"));
}

QCoro::Task<void> WindowControlService::maximizeCurrentWindow() {
  return invokeVoid(QStringLiteral("maximizeCurrentWindow"));
}

QCoro::Task<void> WindowControlService::unmaximizeCurrentWindow() {
  return invokeVoid(QStringLiteral("unmaximizeCurrentWindow"));
}

// False can also mean that the runner gave no usable answer, so it does not prove that the window
// is unmaximized.
QCoro::Task<bool> WindowControlService::isCurrentWindowMaximized() {
  return invokeBool(QStringLiteral("isCurrentWindowMaximized"));
}

QCoro::Task<void> WindowControlService::setCurrentWindowFullscreen(bool fullscreen) {
  return invokeVoid(QStringLiteral("setCurrentWindowFullscreen"),
                    Value::object({{QStringLiteral("fullscreen"), fullscreen}}));
}

QCoro::Task<bool> WindowControlService::isCurrentWindowFullscreen() {
  return invokeBool(QStringLiteral("isCurrentWindowFullscreen"));
}

QCoro::Task<void> WindowControlService::startCurrentWindowDrag(double globalX, double globalY) {
  return invokeVoid(QStringLiteral("startCurrentWindowDrag"),
                    Value::object({{QStringLiteral("globalX"), globalX}, {QStringLiteral("globalY"), globalY}}));
}

namespace {

// Builds the single-id argument object; the key is a parameter because the parent-only spawn call
// names its id differently from the calls that address a target.
Value viewIdArguments(const QString& key, qint64 viewId) { return Value::object({{key, viewId}}); }

Value targetArguments(qint64 targetViewId) { return viewIdArguments(QStringLiteral("targetViewId"), targetViewId); }

// The part shared by the two chrome calls. A key added here reaches both, and must not be
// targetViewId or a size-hint key, since those are inserted into the same object.
Value chromeArguments(bool fixedSize, bool disableMaximizeButton, bool showSystemTitleBar,
                      bool linuxUseDialogTypeHint) {
  return Value::object({{QStringLiteral("fixedSize"), fixedSize},
                        {QStringLiteral("disableMaximizeButton"), disableMaximizeButton},
                        {QStringLiteral("showSystemTitleBar"), showSystemTitleBar},
                        {QStringLiteral("darkWindowTitleBar"), false},
                        {QStringLiteral("linuxUseDialogTypeHint"), linuxUseDialogTypeHint}});
}

}  // namespace

QCoro::Task<void> WindowControlService::closeWindowByViewId(qint64 targetViewId) {
  return invokeVoid(QStringLiteral("closeWindowByViewId"), targetArguments(targetViewId));
}

QCoro::Task<void> WindowControlService::minimizeWindowByViewId(qint64 targetViewId) {
  return invokeVoid(QStringLiteral("minimizeWindowByViewId"), targetArguments(targetViewId));
}

QCoro::Task<void> WindowControlService::maximizeWindowByViewId(qint64 targetViewId) {
  return invokeVoid(QStringLiteral("maximizeWindowByViewId"), targetArguments(targetViewId));
}

QCoro::Task<void> WindowControlService::unmaximizeWindowByViewId(qint64 targetViewId) {
  return invokeVoid(QStringLiteral("unmaximizeWindowByViewId"), targetArguments(targetViewId));
}

QCoro::Task<bool> WindowControlService::isWindowMaximizedByViewId(qint64 targetViewId) {
  return invokeBool(QStringLiteral("isWindowMaximizedByViewId"), targetArguments(targetViewId));
}

QCoro::Task<void> WindowControlService::setWindowFullscreenByViewId(qint64 targetViewId, bool fullscreen) {
  return invokeVoid(QStringLiteral("setWindowFullscreenByViewId"),
                    Value::object({{QStringLiteral("targetViewId"), targetViewId},
                                   {QStringLiteral("fullscreen"), fullscreen}}));
}

QCoro::Task<bool> WindowControlService::isWindowFullscreenByViewId(qint64 targetViewId) {
  return invokeBool(QStringLiteral("isWindowFullscreenByViewId"), targetArguments(targetViewId));
}

QCoro::Task<void> WindowControlService::startWindowDragByViewId(qint64 targetViewId, double globalX,
                                                                double globalY) {
  return invokeVoid(QStringLiteral("startWindowDragByViewId"),
                    Value::object({{QStringLiteral("targetViewId"), targetViewId},
                                   {QStringLiteral("globalX"), globalX},
                                   {QStringLiteral("globalY"), globalY}}));
}

// The edges go out as Qt's flag bits in one int, so a corner is a sum: Qt::TopEdge (1) with
// Qt::LeftEdge (2) is sent as 3.
QCoro::Task<void> WindowControlService::startCurrentWindowResize(Qt::Edges edges) {
  return invokeVoid(QStringLiteral("startCurrentWindowResize"),
                    Value::object({{QStringLiteral("edges"), static_cast<int>(edges.toInt())}}));
}

QCoro::Task<void> WindowControlService::startWindowResizeByViewId(qint64 targetViewId, Qt::Edges edges) {
  return invokeVoid(QStringLiteral("startWindowResizeByViewId"),
                    Value::object({{QStringLiteral("targetViewId"), targetViewId},
                                   {QStringLiteral("edges"), static_cast<int>(edges.toInt())}}));
}

QCoro::Task<void> WindowControlService::centerWindowOnCurrentScreen(qint64 targetViewId) {
  return invokeVoid(QStringLiteral("centerWindowOnCurrentScreen"), targetArguments(targetViewId));
}

// Both ids are qint64, so swapped arguments compile; only the keys tell the window to move from
// the one to centre on.
QCoro::Task<void> WindowControlService::centerWindowOnParentByViewId(qint64 targetViewId, qint64 parentViewId) {
  return invokeVoid(QStringLiteral("centerWindowOnParentByViewId"),
                    Value::object({{QStringLiteral("targetViewId"), targetViewId},
                                   {QStringLiteral("parentViewId"), parentViewId}}));
}

QCoro::Task<void> WindowControlService::prepareNextWindowSpawnOnCurrentScreen() {
  return invokeVoid(QStringLiteral("prepareNextWindowSpawnOnCurrentScreen"));
}

QCoro::Task<void> WindowControlService::prepareNextWindowSpawnOnParentByViewId(qint64 parentViewId) {
  return invokeVoid(QStringLiteral("prepareNextWindowSpawnOnParentByViewId"),
                    viewIdArguments(QStringLiteral("parentViewId"), parentViewId));
}

QCoro::Task<void> WindowControlService::prepareNextWindowChrome(bool fixedSize, bool disableMaximizeButton,
                                                                bool showSystemTitleBar,
                                                                bool linuxUseDialogTypeHint, QSizeF preferredSize,
                                                                std::optional<QSizeF> minSize) {
  Value arguments = chromeArguments(fixedSize, disableMaximizeButton, showSystemTitleBar, linuxUseDialogTypeHint);
  writeSizeHints(arguments, preferredSize, minSize);
  return invokeVoid(QStringLiteral("prepareNextWindowChrome"), std::move(arguments));
}

QCoro::Task<void> WindowControlService::configureWindowChromeByViewId(qint64 targetViewId, bool fixedSize,
                                                                      bool disableMaximizeButton,
                                                                      bool showSystemTitleBar,
                                                                      bool linuxUseDialogTypeHint,
                                                                      QSizeF preferredSize,
                                                                      std::optional<QSizeF> minSize) {
  // Starts from the target id and adds the flags one by one, giving the keys of
  // prepareNextWindowChrome plus targetViewId. flags is a named local so that the map being walked
  // stays alive through the loop.
  Value arguments = targetArguments(targetViewId);
  const Value flags = chromeArguments(fixedSize, disableMaximizeButton, showSystemTitleBar, linuxUseDialogTypeHint);
  for (const auto& [key, value] : flags.asMap()) arguments.insert(key, value);
  writeSizeHints(arguments, preferredSize, minSize);
  return invokeVoid(QStringLiteral("configureWindowChromeByViewId"), std::move(arguments));
}

QCoro::Task<void> WindowControlService::activateWindowByViewId(qint64 targetViewId) {
  return invokeVoid(QStringLiteral("activateWindowByViewId"), targetArguments(targetViewId));
}

QCoro::Task<void> WindowControlService::bindChildWindowToParentByViewId(qint64 childViewId, qint64 parentViewId) {
  return invokeVoid(QStringLiteral("bindChildWindowToParentByViewId"),
                    Value::object({{QStringLiteral("childViewId"), childViewId},
                                   {QStringLiteral("parentViewId"), parentViewId}}));
}

// Works on the caller's object in place, so it must run before that object is moved into
// invokeVoid. A preferred size of 640.5 x 479.4 is stored as 641 and 479.
void WindowControlService::writeSizeHints(Value& arguments, const QSizeF& preferredSize,
                                          const std::optional<QSizeF>& minSize) {
  arguments.insert(QStringLiteral("preferredWidth"), roundHalfAwayFromZero(preferredSize.width()));
  arguments.insert(QStringLiteral("preferredHeight"), roundHalfAwayFromZero(preferredSize.height()));
  // Without a minimum the two keys are left out altogether instead of being sent as zero, so the
  // arguments distinguish no minimum from a minimum of 0.
  if (minSize) {
    arguments.insert(QStringLiteral("minWidth"), roundHalfAwayFromZero(minSize->width()));
    arguments.insert(QStringLiteral("minHeight"), roundHalfAwayFromZero(minSize->height()));
  }
}

}  // namespace kw
