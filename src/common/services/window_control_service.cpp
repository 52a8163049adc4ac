#include "common/services/window_control_service.h"

#include <cmath>

namespace kw {
namespace {

bool isUnavailable(const PlatformException& e) { return e.code() == QLatin1String("UNAVAILABLE"); }

qint64 roundHalfAwayFromZero(double value) { return static_cast<qint64>(std::llround(value)); }

}  // namespace

const QString WindowControlService::kChannelName = QStringLiteral("jov_view/window_control");

const MethodChannel& WindowControlService::channel() {
  static const MethodChannel channel(kChannelName);
  return channel;
}

QCoro::Task<bool> WindowControlService::invokeBool(QString method, Value arguments) {
  try {
    const Value answer = co_await channel().invokeMethod(method, arguments);
    co_return answer == Value(true);
  } catch (const MissingPluginException&) {
    co_return false;
  } catch (const PlatformException& e) {
    if (!isUnavailable(e)) throw;
  }
  co_return false;
}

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

void WindowControlService::writeSizeHints(Value& arguments, const QSizeF& preferredSize,
                                          const std::optional<QSizeF>& minSize) {
  arguments.insert(QStringLiteral("preferredWidth"), roundHalfAwayFromZero(preferredSize.width()));
  arguments.insert(QStringLiteral("preferredHeight"), roundHalfAwayFromZero(preferredSize.height()));
  if (minSize) {
    arguments.insert(QStringLiteral("minWidth"), roundHalfAwayFromZero(minSize->width()));
    arguments.insert(QStringLiteral("minHeight"), roundHalfAwayFromZero(minSize->height()));
  }
}

}  // namespace kw
