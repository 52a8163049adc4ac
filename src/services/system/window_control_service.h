#pragma once

#include "foundation/method_channel.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QtCore/qnamespace.h>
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

  // Windows named by the engine view they show. A view that no window shows
  // makes a command do nothing and a query answer false.
  static QCoro::Task<void> closeWindowByViewId(qint64 targetViewId);
  static QCoro::Task<void> minimizeWindowByViewId(qint64 targetViewId);
  static QCoro::Task<void> maximizeWindowByViewId(qint64 targetViewId);
  static QCoro::Task<void> unmaximizeWindowByViewId(qint64 targetViewId);
  static QCoro::Task<bool> isWindowMaximizedByViewId(qint64 targetViewId);
  static QCoro::Task<void> setWindowFullscreenByViewId(qint64 targetViewId, bool fullscreen);
  static QCoro::Task<bool> isWindowFullscreenByViewId(qint64 targetViewId);
  static QCoro::Task<void> startWindowDragByViewId(qint64 targetViewId, double globalX, double globalY);

  // Resizing from the window's edges (the frameless windows' resize frame):
  // a window-manager resize with the press that is still held. Only a runner
  // whose windows have no native resize border answers it.
  static QCoro::Task<void> startCurrentWindowResize(Qt::Edges edges);
  static QCoro::Task<void> startWindowResizeByViewId(qint64 targetViewId, Qt::Edges edges);

  // Placement.
  static QCoro::Task<void> centerWindowOnCurrentScreen(qint64 targetViewId);
  static QCoro::Task<void> centerWindowOnParentByViewId(qint64 targetViewId, qint64 parentViewId);
  static QCoro::Task<void> prepareNextWindowSpawnOnCurrentScreen();
  static QCoro::Task<void> prepareNextWindowSpawnOnParentByViewId(qint64 parentViewId);

  // Chrome. darkWindowTitleBar is always sent false; the size hints are
  // written by writeSizeHints.
  static QCoro::Task<void> prepareNextWindowChrome(bool fixedSize, bool disableMaximizeButton,
                                                   bool showSystemTitleBar, bool linuxUseDialogTypeHint,
                                                   QSizeF preferredSize,
                                                   std::optional<QSizeF> minSize = std::nullopt);
  static QCoro::Task<void> configureWindowChromeByViewId(qint64 targetViewId, bool fixedSize,
                                                         bool disableMaximizeButton, bool showSystemTitleBar,
                                                         bool linuxUseDialogTypeHint, QSizeF preferredSize,
                                                         std::optional<QSizeF> minSize = std::nullopt);

  // Focus and modality.
  static QCoro::Task<void> activateWindowByViewId(qint64 targetViewId);
  static QCoro::Task<void> bindChildWindowToParentByViewId(qint64 childViewId, qint64 parentViewId);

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
