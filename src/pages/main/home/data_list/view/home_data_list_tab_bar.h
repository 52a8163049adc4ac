#pragma once

#include "foundation/observable.h"
#include "pages/main/home/data_list/widgets/coalesced_rebuild.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/main/home/data_list/widgets/tab_bottom_line_painter.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace kw {

class HomeDataListController;

// The panel's first row, 34 px high: the current mode's tabs with their
// counts from a 16-px lead-in, 8 px apart and scaled down together when they
// do not fit, the search box at the right end, and the rule under the bar
// that leaves a gap under the active tab.
class HomeDataListTabBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 34;
  static constexpr int kTabHeight = 28;
  static constexpr int kSearchGap = 20;
  static constexpr int kSearchTrailing = 15;
  static constexpr int kSearchHeight = 22;
  static constexpr double kSearchShare = 0.18;
  static constexpr int kSearchMinWidth = 120;
  static constexpr int kSearchMaxWidth = 180;

  explicit HomeDataListTabBar(HomeDataListController& controller, QWidget* parent = nullptr);
  ~HomeDataListTabBar() override;

  // Labels, active tab, search box and rule from the controller's state.
  void rebuild();

  const QStringList& labels() const { return labels_; }
  QWidget* tabAt(int index) const;
  int tabCount() const { return static_cast<int>(tabs_.size()); }
  InputWidget* searchBox() const { return search_; }
  // What the rule is painted with now.
  const TabBottomLinePainter& bottomLine() const { return line_; }
  // The tabs' common scale (1 when they fit).
  double tabScale() const { return scale_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Tab;

  void layOutChildren();
  void rebuildSearchBox(int activeIndex, bool logTab);
  void updateBottomLine();

  HomeDataListController& controller_;
  QStringList labels_;
  std::vector<Tab*> tabs_;
  std::vector<double> widths_;
  QPointer<InputWidget> search_;
  int searchIndex_ = -1;
  double scale_ = 1;
  int active_ = 0;
  TabBottomLinePainter line_;
  CoalescedRebuild recount_{[this] { rebuild(); }};
  Lifetime lifetime_;
};

}  // namespace kw
