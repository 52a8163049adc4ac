#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/context_menu_item.h"

#include <QPointF>

#include <optional>
#include <vector>

namespace kw::detail {

class ContextMenuRow;

// The floating panel of a context menu or of its sub-menu: the rows between
// the 5-px inner margins, in a box of the given width and height. Content
// taller than the box scrolls (wheel, or dragging the always-shown thumb).
// The panel takes every pointer event inside it and reports them; the host
// decides what they do.
class ContextMenuPanel : public KitWidget {
  Q_OBJECT
 public:
  struct Actions {
    // The pointer moved, went down or hovered at y in panel coordinates.
    KitAction<double> pointerAt{};
    KitAction<> pointerLeft{};
    // A row was pressed (sub-menus choose on the press) or tapped (pressed
    // and released on the same row).
    KitAction<int> pressed{};
    KitAction<int> tapped{};
  };

  ContextMenuPanel(std::vector<ContextMenuItem> items, double width, double height, bool showIcons, bool isSubMenu,
                   QWidget* parent = nullptr);
  void setActions(Actions actions) { actions_ = std::move(actions); }

  const std::vector<ContextMenuItem>& items() const { return items_; }
  bool isSubMenu() const { return isSubMenu_; }
  // The rows plus the inner margins.
  double contentHeight() const;

  std::optional<int> hoveredRow() const { return hovered_; }
  void setHoveredRow(std::optional<int> row);
  // The interactive row at y in panel coordinates (scrolling counted).
  std::optional<int> rowAt(double panelY) const;
  // A row's box in panel coordinates; its part in view decides whether it
  // is on screen.
  QRect rowRect(int index) const;
  bool isRowOnScreen(int index) const;
  ContextMenuRow* row(int index) const;

  bool isScrollable() const { return maxScrollOffset() > 0; }
  double scrollOffset() const { return scrollOffset_; }
  double maxScrollOffset() const;
  void scrollTo(double offset);
  QRectF scrollThumbRect() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Thumb;
  void placeRows();
  bool onThumbLane(QPointF at) const;

  std::vector<ContextMenuItem> items_;
  bool isSubMenu_;
  Actions actions_;
  std::vector<ContextMenuRow*> rows_;
  QWidget* viewport_ = nullptr;
  Thumb* thumb_ = nullptr;
  std::optional<int> hovered_;
  std::optional<int> pressedRow_;
  double scrollOffset_ = 0;
  std::optional<double> dragStartY_;  // dragging the thumb since this pointer height
  double dragStartOffset_ = 0;
  double lastPointerY_ = -1;
};

}  // namespace kw::detail
