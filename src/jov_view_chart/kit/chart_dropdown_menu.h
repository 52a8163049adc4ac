#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

// The painted menu of a chart dropdown: a dark gradient box of text items,
// the hovered one lit in orange, scrolled by the wheel when it is taller
// than its box. A released press on an item chooses it.
class ChartDropdownMenu : public QWidget {
 public:
  static constexpr int kVerticalPadding = 4;
  static constexpr int kItemPaddingX = 14;
  static constexpr int kItemPaddingY = 9;
  static constexpr double kItemFontSize = 12;
  static constexpr int kItemFontWeight = 500;

  ChartDropdownMenu(QStringList texts, double radius, std::function<void(int)> onChosen);

  static int itemHeight();
  // The width the texts need, and the height of all items.
  QSize naturalSize() const;
  std::optional<int> hoveredIndex() const { return hovered_; }
  // The item's rectangle in menu coordinates, scrolling included.
  QRect itemRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  std::optional<int> indexAt(QPoint position) const;
  void setHovered(std::optional<int> index);

  QStringList texts_;
  double radius_;
  std::function<void(int)> onChosen_;
  std::optional<int> hovered_;
  std::optional<int> pressed_;
  int scroll_ = 0;
};

}  // namespace kw
