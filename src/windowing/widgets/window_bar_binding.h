#pragma once

#include "foundation/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kw {

class EngineView;
class WindowChartStyleBar;
class WindowTitleBar;

// The id of the engine view that shows widget, if any; the window bars
// address their native window by it.
std::optional<qint64> enclosingViewId(const QWidget* widget);

// Binds a window bar to the native window that shows it, over the
// window-control channel: the engine view around the bar names the window,
// the runner's main window is meant outside any view.
class WindowBarBinding : public QObject {
  Q_OBJECT
 public:
  // Dragging the title bar moves the window that shows it at that moment.
  static void bind(WindowTitleBar& bar);
  // The lights and drags act on the bar's window, and the window's focus
  // reports and maximised state become the bar's state. The binding is a
  // child of the bar and ends with it.
  static WindowBarBinding* bind(WindowChartStyleBar& bar);

  std::optional<qint64> viewId() const { return viewId_; }
  // Whether the view has reported focus since the bar entered it.
  bool isFocusKnown() const { return focusKnown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WindowBarBinding(WindowChartStyleBar& bar);

  void syncViewId();
  void onViewFocusChanged(qint64 viewId, bool focused);
  void setFocused(bool focused);
  void setMaximized(bool maximized);
  QCoro::Task<void> refreshMaximized();
  QCoro::Task<void> toggleMaximize();

  WindowChartStyleBar& bar_;
  std::optional<qint64> viewId_;
  bool focusKnown_ = false;
  QPointer<EngineView> observedView_;
  Lifetime lifetime_;
};

}  // namespace kw
