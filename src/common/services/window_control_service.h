#pragma once

#include "foundation/method_channel.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kw {

// The application's side of "jov_view/window_control": one operation per
// method. A runner without the channel (or the method), or one that answers
// "UNAVAILABLE", leaves queries false and commands without effect; any other
// failure reaches the caller.
class WindowControlService {
 public:
  static const QString kChannelName;

  // The current window is the runner's main window.
  static QCoro::Task<void> focusCurrentWindow();
  static QCoro::Task<void> closeCurrentWindow();
  static QCoro::Task<void> minimizeCurrentWindow();
  static QCoro::Task<void> maximizeCurrentWindow();
  static QCoro::Task<void> unmaximizeCurrentWindow();
  static QCoro::Task<bool> isCurrentWindowMaximized();
  static QCoro::Task<void> setCurrentWindowFullscreen(bool fullscreen);
  static QCoro::Task<bool> isCurrentWindowFullscreen();
  static QCoro::Task<void> startCurrentWindowDrag(double globalX, double globalY);

  // Puts preferredWidth/preferredHeight and, with a minimum, minWidth/
  // minHeight into the chrome arguments, rounded half away from zero.
  static void writeSizeHints(Value& arguments, const QSizeF& preferredSize,
                             const std::optional<QSizeF>& minSize = std::nullopt);

 private:
  static QCoro::Task<bool> invokeBool(QString method, Value arguments = {});
  static QCoro::Task<void> invokeVoid(QString method, Value arguments = {});
  static const MethodChannel& channel();
};

}  // namespace kw
