#pragma once

#include "kit/widgets/kit_animation.h"

#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace kw {

// The market list's quote tabs: 12 px captions 12 px apart in a strip that
// scrolls sideways, a 2 px accent underline gliding to the selected tab, and
// an arrow over each end that can still scroll, moving the strip 80 px.
class MarketPriceTabStrip : public QWidget {
 public:
  static constexpr int kHeight = 30;
  static constexpr int kTabHeight = 24;
  static constexpr int kGap = 12;
  static constexpr int kArrowWidth = 36;
  static constexpr double kArrowStep = 80;
  static constexpr qint64 kUnderlineMs = 220;
  static constexpr qint64 kScrollMs = 160;

  explicit MarketPriceTabStrip(QWidget* parent = nullptr);

  // The captions, shown as given; keeps the selection index.
  void setCaptions(const QStringList& captions);
  void setCurrentIndex(int index);
  int count() const { return static_cast<int>(captions_.size()); }
  int currentIndex() const { return current_; }
  // A tab tapped by the user.
  void setOnTap(std::function<void(int)> onTap) { onTap_ = std::move(onTap); }

  // A tab's box in the strip's coordinates at the current scroll offset.
  QRectF tabRect(int index) const;
  double offset() const { return scroll_.value(); }
  double maxOffset() const;
  bool canScrollLeft() const { return offset() > 1; }
  bool canScrollRight() const { return offset() < maxOffset() - 1; }
  // Moves the strip by distance, clamped to its extents.
  void scrollPairs(double distance);
  // Where the underline is heading, in content coordinates.
  double underlineLeft() const { return underlineLeft_.target(); }
  double underlineWidth() const { return underlineWidth_.target(); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QFont captionFont() const;
  // Tab boxes from the strip's start, without the scroll offset.
  QRectF contentRect(int index) const;
  double contentWidth() const;
  void updateActiveUnderline(bool animate);
  void clampOffset();

  QStringList captions_;
  int current_ = 0;
  std::function<void(int)> onTap_;
  KitAnimation scroll_{this};
  KitAnimation underlineLeft_{this};
  KitAnimation underlineWidth_{this};
};

}  // namespace kw
