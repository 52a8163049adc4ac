#pragma once

#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

#include <functional>

namespace kw {

class IconWidget;

// One of the quotes tab's two view-mode buttons: an icon in a small box
// that takes an accent outline and a faint accent fill while its mode is
// the one shown, easing between the looks.
class MarketQuotesViewModeButton : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 28;
  static constexpr double kIconSize = 14;
  static constexpr double kRadius = 4;
  static constexpr double kFillOpacity = 0.2;
  static constexpr qint64 kLookMs = 120;

  explicit MarketQuotesViewModeButton(const QString& assetPath, QWidget* parent = nullptr);

  // Eases to the selected or plain look; at once the first time.
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  // 0 plain ... 1 selected: how far the look has gone.
  double selectedShare() const { return look_.value(); }
  IconWidget* icon() const { return icon_; }
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  IconWidget* icon_;
  KitAnimation look_;
  bool selected_ = false;
  bool shown_ = false;  // a look was set once
  std::function<void()> onTap_;
};

}  // namespace kw
