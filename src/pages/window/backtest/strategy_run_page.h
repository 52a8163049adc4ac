#pragma once

#include "kit/widgets/kit_widget.h"

#include <QString>

#include <functional>

namespace kw {

class WindowChartStyleBar;

// What the run windows' pages share: the page ground, the window bar whose
// close button calls the page's close callback, and handing the window
// that shows the page to the controller, where its alerts go.
class StrategyRunPage : public KitWidget {
  Q_OBJECT
 public:
  ~StrategyRunPage() override;

  // The window bar's title: the blueprint name and the symbol the window
  // was opened with, joined by " · ".
  static QString runWindowTitle(const QString& blueprintName, const QString& symbol);

 protected:
  // setWindowContext is the controller's; it outlives the page.
  StrategyRunPage(std::function<void(QObject*)> setWindowContext, std::function<void()> onClose, QWidget* parent);

  // The title as plain text (white while the window has focus, grey
  // otherwise) and the close button.
  WindowChartStyleBar* buildWindowBar(const QString& title);
  // The frame's column: the window bar, the toolbar, and the workspace in
  // all the height left.
  void layOutFrame(QWidget* windowBar, QWidget* toolbar, QWidget* workspace);

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void handleClose();

  std::function<void(QObject*)> setWindowContext_;
  std::function<void()> onClose_;
};

}  // namespace kw
