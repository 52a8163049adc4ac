#pragma once

#include "foundation/observable.h"

#include <QRectF>
#include <QWidget>

#include <map>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace kw {

class ChartWindowBoard;
class ChartWindowModel;
class HomeController;

// The chart region of the home tab: the shared chart toolbar (acting on the
// active panel) with the maximised panel's window buttons at its right, a
// divider, the board, and a 33-high strip of one tab per chart, minimised
// ones included.
class HomeChartArea : public QWidget {
 public:
  static constexpr int kTabStripHeight = 33;
  static constexpr int kTabRowHeight = 22;
  static constexpr int kScrollStep = 160;

  explicit HomeChartArea(HomeController& controller, QWidget* parent = nullptr);
  ~HomeChartArea() override;

  ChartWindowBoard* board() const { return board_; }
  // The chart the toolbars act on: the active one, else the last one.
  ChartWindowModel* resolveActiveWindow() const;
  // The tabs in strip order; their text as shown.
  QStringList tabTexts() const;
  QWidget* tabFor(const QString& windowKey) const;
  QWidget* rightToolbar() const { return rightToolbar_; }
  void scrollTabs(int direction);
  int tabScrollOffset() const;

  // The tab's text: pair, the contract tag for futures, " - " and the
  // exchange's interval name.
  static QString tabText(const ChartWindowModel& model);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Tab;

  void rebuildTabs();
  void rebuildRightToolbar();
  std::optional<QRectF> tabRectInBoard(const QString& key) const;

  HomeController& controller_;
  QWidget* toolbarRow_ = nullptr;
  QWidget* toolsBar_ = nullptr;
  QWidget* rightToolbar_ = nullptr;
  QHBoxLayout* rightToolbarLayout_ = nullptr;
  QWidget* divider_ = nullptr;
  ChartWindowBoard* board_ = nullptr;
  QWidget* tabStrip_ = nullptr;
  QScrollArea* tabScroll_ = nullptr;
  QWidget* tabRow_ = nullptr;
  std::map<QString, Tab*> tabs_;
  Signal<> activeWindowChanged_;
  Lifetime modelWatch_;
  Lifetime lifetime_;
};

}  // namespace kw
