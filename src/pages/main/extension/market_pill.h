#pragma once

#include "kit/style/kit_color.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

namespace kw {

struct MarketPillOptions {
  QString text{};        // a translation key, or a shown text when literal
  bool literal = false;  // names and words from the market: shown as given
  KitColor fill = KitColorRole::raised;
  KitColor border = KitColorRole::track;
  KitColor textColor = KitColorRole::secondaryText;
  double height = 18;
  double radius = 5;
  double padding = 7;  // at each side
  double textSize = 10;

  bool operator==(const MarketPillOptions&) const = default;
};

// One line of plain text on a rounded, outlined ground, elided when the
// pill is narrower than its text. An empty text takes no space.
class MarketPill : public KitWidget {
  Q_OBJECT
 public:
  explicit MarketPill(MarketPillOptions options, QWidget* parent = nullptr);

  void setOptions(MarketPillOptions options);
  const MarketPillOptions& options() const { return options_; }
  // The text as shown, translated unless literal.
  QString text() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont textFont() const;

  MarketPillOptions options_;
};

namespace detail {

// The market's badge: an 18-pixel capsule of colour at 16 %, outlined at
// 46 %, its label in textColor.
MarketPillOptions extensionBadge(QString label, bool literal, QColor colour, KitColor textColor);

}  // namespace detail

}  // namespace kw
