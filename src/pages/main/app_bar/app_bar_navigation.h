#pragma once

#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kw {

class ButtonWidget;
class TextWidget;

// The app bar's row of tab names: one item per label, the active one white
// and underlined in the accent colour (the underline glides over 150 ms),
// the others grey. A row wider than its room scrolls sideways with the
// wheel, without a scrollbar and without overscroll.
class AppBarNavigation : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 48;
  static constexpr double kLabelSize = 14;
  static constexpr int kItemPadding = 15;
  static constexpr int kUnderlineHeight = 2;
  static constexpr qint64 kUnderlineMs = 150;

  AppBarNavigation(QStringList labelKeys, std::function<void(int)> onTap, QWidget* parent = nullptr);

  // An index without an item (the analysis tab) underlines nothing.
  void setActiveIndex(int index);
  int activeIndex() const { return active_; }

  int itemCount() const { return static_cast<int>(items_.size()); }
  ButtonWidget* item(int index) const { return items_.at(static_cast<size_t>(index)).button; }
  // The items themselves, in this row's coordinates (not the free width
  // after them).
  QRect itemsRect() const;
  int contentWidth() const;
  int scrollOffset() const { return offset_; }
  // The underline as drawn now, in this row's coordinates (empty for none).
  QRectF underlineRect() const { return active_ < 0 || active_ >= itemCount() ? QRectF() : drawnUnderline().translated(-offset_, 0); }

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Item {
    ButtonWidget* button;
    TextWidget* label;
  };
  void layoutItems();
  void applyColors();
  QRectF underlineFor(int index) const;
  // Where the underline is drawn now, without the scroll offset.
  QRectF drawnUnderline() const;
  void setOffset(int offset);

  std::vector<Item> items_;
  int active_ = -1;
  int offset_ = 0;
  QRectF underlineFrom_;
  QRectF underlineTo_;
  KitAnimation underline_;
};

}  // namespace kw
