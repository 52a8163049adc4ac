#pragma once

#include "kit/widgets/kit_widget.h"

#include <QPointF>

class QPainter;

namespace kw {

// Five stars for a rating: gold full and half stars, grey outlined empty
// ones; as wide as the stars.
class MarketRatingStars : public KitWidget {
  Q_OBJECT
 public:
  explicit MarketRatingStars(double rating, double starSize = 12, QWidget* parent = nullptr);

  void setRating(double rating);
  double rating() const { return rating_; }
  double starSize() const { return starSize_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Draws the stars with their top left corner at origin (for a widget
  // that draws its own parts).
  static void paint(QPainter& painter, QPointF origin, double rating, double starSize);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double rating_;
  double starSize_;
};

}  // namespace kw
