#pragma once

#include "kit/style/screen_colors.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "pages/window/create_order/widgets/price_tag.h"

#include <QString>

#include <optional>

namespace kw {

struct FuturesPriceTagsOptions {
  QString buyPrice = QStringLiteral("--");  // formatted, as the tags show them
  QString sellPrice = QStringLiteral("--");
  bool enabled = true;
  KitAction<int> onPress{};  // the direction: 0 buy (open long), 1 sell (open short)

  bool operator==(const FuturesPriceTagsOptions&) const = default;
};

// The futures buy and sell buttons: two price tags that share the middle
// 35 pixels of the area, their slanted edges 7 pixels apart. A press (not
// its release) inside a tag's outline reports that tag's direction; a
// press between them reports nothing.
class FuturesPriceTags : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = PriceTag::kHeight;
  static constexpr double kShared = 35;
  static inline const KitGradient kBuyGradient{KitColor::fixed(QColor::fromRgba(kOrderBuyTagTop)),
                                               KitColor::fixed(QColor::fromRgba(kOrderBuyTagBottom))};
  static inline const KitGradient kSellGradient{KitColor::fixed(QColor::fromRgba(kOrderSellTagTop)),
                                                KitColor::fixed(QColor::fromRgba(kOrderSellTagBottom))};

  explicit FuturesPriceTags(FuturesPriceTagsOptions options, QWidget* parent = nullptr);

  void setOptions(FuturesPriceTagsOptions options);
  const FuturesPriceTagsOptions& options() const { return options_; }
  PriceTag* buyTag() const { return buy_; }
  PriceTag* sellTag() const { return sell_; }

  // Each tag's width and the sell tag's left edge at an area width.
  static double tagWidth(double areaWidth) { return (areaWidth + kShared) / 2; }
  static double sellLeft(double areaWidth) { return (areaWidth - kShared) / 2; }
  // The direction a press at point reports in an area that wide; none
  // outside both outlines.
  static std::optional<int> directionAt(QPointF point, double areaWidth);

  QSize sizeHint() const override { return {370, kHeight}; }
  int resizeGetHeight(int) const override { return kHeight; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void place();

  FuturesPriceTagsOptions options_;
  PriceTag* sell_ = nullptr;
  PriceTag* buy_ = nullptr;
};

}  // namespace kw
