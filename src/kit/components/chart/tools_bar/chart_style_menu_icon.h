#pragma once

#include "kit/widgets/kit_widget.h"

#include <QString>

namespace kw {

class IconWidget;

// The leading box of a chart-type menu row: the type's icon in 16 x 16 and,
// for the chart's current type, an 8-px check badge in its bottom-right
// corner.
class ChartStyleMenuIcon : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kBox = 16;
  static constexpr double kBadge = 8;

  ChartStyleMenuIcon(const QString& iconPath, bool current, QWidget* parent = nullptr);

  IconWidget* icon() const { return icon_; }
  // Null unless the row is the current type's.
  IconWidget* badge() const { return badge_; }

  QSize sizeHint() const override;

 private:
  IconWidget* icon_ = nullptr;
  IconWidget* badge_ = nullptr;
};

}  // namespace kw
