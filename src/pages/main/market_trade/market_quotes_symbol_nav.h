#pragma once

#include "kit/widgets/kit_widget.h"

#include <QRectF>
#include <QStringList>

#include <functional>

namespace kw {

// The quotes tab's symbol tabs: a strip of captions (translation keys, or
// quote assets shown as they are) that scrolls sideways under the wheel.
// The selected tab has an accent outline over a faint accent fill and white
// text; the others grey text only.
class MarketQuotesSymbolNav : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 24;
  static constexpr int kGap = 6;
  static constexpr int kPadding = 10;  // left and right of a caption
  static constexpr double kTextSize = 12;
  static constexpr double kRadius = 4;
  static constexpr double kFillOpacity = 0.16;

  explicit MarketQuotesSymbolNav(QWidget* parent = nullptr);

  void setTabs(const QStringList& keys, int selected);
  int count() const { return static_cast<int>(keys_.size()); }
  int selectedIndex() const { return selected_; }
  // The caption as shown now.
  QString tabText(int index) const;
  // A tab's box at the current scroll offset.
  QRectF tabRect(int index) const;
  double offset() const { return offset_; }
  double maxOffset() const;
  void setOnTap(std::function<void(int)> onTap) { onTap_ = std::move(onTap); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  QFont captionFont() const;
  void measure();
  void scrollBy(double distance);

  QStringList keys_;
  std::vector<QRectF> boxes_;  // from the strip's start, without the offset
  int selected_ = 0;
  double offset_ = 0;
  std::function<void(int)> onTap_;
};

}  // namespace kw
