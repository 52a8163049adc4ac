#pragma once

#include "kit/style/kit_color.h"
#include "kit/widgets/kit_widget.h"

#include <QMarginsF>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace kw {

// left: the left-hand piece of a pair, curved corners on the left and a
// slanted right edge; right: its mirror.
enum class PriceTagDirection { left, right };

enum class PriceTagLabelAlign { left };

struct PriceTagOptions {
  QString priceText = QStringLiteral("--");  // already formatted (normalizePriceText); "--" for none
  KitGradient gradient{KitColorRole::shadow, KitColorRole::shadow};
  PriceTagDirection direction = PriceTagDirection::left;
  QString label{};  // a translation key; none when blank
  PriceTagLabelAlign labelAlign = PriceTagLabelAlign::left;
  QMarginsF labelInset{};

  bool operator==(const PriceTagOptions&) const = default;
};

// One piece of a price as it is drawn: the last two decimals stand out.
struct PriceSpanRun {
  QString text;
  double size = 12;
  int weight = 400;

  bool operator==(const PriceSpanRun&) const = default;
};

// "--" for an empty text; a fraction padded with zeros to two places;
// ".00" appended to a whole number.
QString normalizePriceText(const QString& text);
// The runs of a price text: the integer part and the point small, then the
// fraction's last two characters large (or the whole short fraction larger).
std::vector<PriceSpanRun> buildPriceSpan(const QString& text);

namespace detail {

// The plate of a tag: its outline, its fill, and the hit test that uses the
// size it was last painted at.
class PriceTagPainter {
 public:
  static constexpr double kCornerRadius = 5;
  static constexpr double kMinSlantRoom = 6;

  PriceTagPainter(KitGradient gradient, PriceTagDirection direction) : gradient_(gradient), direction_(direction) {}

  // The slant width for a plate of that size: its height, kept within
  // 0 ... width - 6.
  static double slantOf(QSizeF size);
  // The outline from the plate's top-left corner.
  static QPainterPath buildPath(QSizeF size, PriceTagDirection direction);

  void paint(QPainter& painter, QSizeF size);
  // Every point before the first paint at a positive size; afterwards only
  // the points inside the outline.
  bool hitTest(QPointF point) const;
  bool shouldRepaint(const PriceTagPainter& previous) const {
    return previous.direction_ != direction_ || !(previous.gradient_ == gradient_);
  }
  std::optional<QSizeF> lastSize() const { return lastSize_; }

 private:
  KitGradient gradient_;
  PriceTagDirection direction_;
  std::optional<QSizeF> lastSize_;
};

}  // namespace detail

// The painted face of the futures buy and sell buttons: a 42-pixel plate
// with two curved outer corners and one slanted inner edge, a small label
// at its top left and the price at its bottom. It takes no pointer input:
// its owner hit-tests presses against the outline.
class PriceTag : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 42;
  static constexpr double kPriceInsetTop = 4;
  static constexpr double kPriceInsetCurved = 12;
  static constexpr double kPriceInsetSlanted = 28;
  static constexpr double kLabelSize = 12;

  explicit PriceTag(PriceTagOptions options, QWidget* parent = nullptr);

  void setOptions(PriceTagOptions options);
  const PriceTagOptions& options() const { return options_; }
  // The label as shown; empty when there is none.
  QString shownLabel() const;
  bool hitTest(QPointF point) const { return painter_.hitTest(point); }
  // How often the plate itself has been drawn (not the text over it).
  int plateRenders() const { return plateRenders_; }

  QSize sizeHint() const override { return {150, kHeight}; }
  int resizeGetHeight(int) const override { return kHeight; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void paintPrice(QPainter& painter) const;

  PriceTagOptions options_;
  detail::PriceTagPainter painter_;
  QPixmap plate_;  // the plate at the last size and ratio
  bool plateStale_ = true;
  int plateRenders_ = 0;
};

}  // namespace kw
