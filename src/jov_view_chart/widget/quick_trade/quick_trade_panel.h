#pragma once

#include "jov_view_chart/core/jov_chart_style.h"

#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace kw {

class ChartButtonWidget;

// The small order pad under the chart's top bar: the buy and sell prices
// the host supplies, an amount field and two large surfaces. It places no
// order: it reports the amount after each change by the user and a buy or
// sell request after a completed press (released over the surface it began
// on). The field always shows the amount in force.
class QuickTradePanel : public QWidget {
 public:
  static constexpr int kWidth = 190;
  static constexpr int kHeight = 59;
  static constexpr double kTopRowHeight = 22;
  static constexpr double kPriceRowHeight = 36;
  static constexpr double kFieldWidth = 100;
  static constexpr double kNotchWidth = 49.5;
  static constexpr double kCornerRadius = 4;
  static constexpr double kArrowWidth = 14;

  enum class Side { none, buy, sell };

  struct Params {
    std::shared_ptr<const JovChartStyle> style{};
    std::optional<double> buyPrice{};
    std::optional<double> sellPrice{};
    QString symbolSuffix{};
    double amount = 0;
    std::function<void(double)> onAmountChanged{};
    std::function<void()> onBuyTap{};
    std::function<void()> onSellTap{};
  };

  // A price text split for display: the leading part small, the last two
  // decimals large.
  struct PriceParts {
    QString leading;
    QString trailing;
    bool operator==(const PriceParts&) const = default;
  };

  explicit QuickTradePanel(Params params, QWidget* parent = nullptr);
  ~QuickTradePanel() override;

  // A rebuild by the host. A changed amount shows unless the user is
  // typing in the field.
  void setParams(Params params);
  double amount() const { return amount_; }
  QLineEdit* amountEditor() const { return editor_; }
  ChartButtonWidget* stepButton(int direction) const { return direction < 0 ? down_ : up_; }
  Side pressedSide() const { return pressed_; }
  // The surface a panel point lies on; none on the divider and the field.
  Side sideAt(QPointF point) const;

  static PriceParts splitPriceParts(const QString& text);
  // The outline of one surface of w × h: the notch cut from its inner top
  // corner, its outer corners rounded.
  static QPainterPath surfaceOutline(Side side, double w, double h, double notch);

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const JovChartStyle& style() const;
  QString priceText(const std::optional<double>& price) const;
  QRectF fieldRect() const;
  void setAmount(double amount, bool report);
  void amountEdited(const QString& text);
  void settleAfterFocusLoss();
  void setPressed(Side side, bool shown);
  void paintSurface(QPainter& painter, Side side) const;
  void paintPrice(QPainter& painter, const QRectF& section, const std::optional<double>& price) const;
  void layOutField();

  Params params_;
  double amount_ = 0;
  QLineEdit* editor_ = nullptr;
  ChartButtonWidget* up_ = nullptr;
  ChartButtonWidget* down_ = nullptr;
  // The surface a press began on, and whether the pointer is still over it.
  Side pressed_ = Side::none;
  bool pressShown_ = false;
  bool settlePending_ = false;
};

}  // namespace kw
