#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

namespace kw {

class IconWidget;

struct CollapsibleTreeToggleOptions {
  bool expanded = false;
  bool enabled = false;
  KitAction<> onTap{};

  bool operator==(const CollapsibleTreeToggleOptions&) const = default;
};

// The expand/collapse box of a tree row: 12 × 12 on the raised colour, a
// faint outline and a 5 px minus (expanded) or plus (collapsed). Enabled and
// given an action, it runs it as soon as the primary button goes down on it;
// otherwise presses pass to the row beneath.
class CollapsibleTreeToggle : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kEdge = 12;
  static constexpr int kRadius = 4;
  static constexpr int kIconEdge = 5;
  static constexpr double kBorderOpacity = 0.4;
  // Where the icon sits: its bars on the connector's pixel column and the
  // elbow's pixel row (column 5, row 6 of the box).
  static constexpr QPoint kIconAt{3, 4};
  static inline const QString kExpandedIcon = QStringLiteral("assets/svg/decrease.svg");
  static inline const QString kCollapsedIcon = QStringLiteral("assets/svg/add.svg");

  explicit CollapsibleTreeToggle(CollapsibleTreeToggleOptions options, QWidget* parent = nullptr);

  void setOptions(CollapsibleTreeToggleOptions options);
  const CollapsibleTreeToggleOptions& options() const { return options_; }
  IconWidget* icon() const { return icon_; }

  QSize sizeHint() const override { return {kEdge, kEdge}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool reacts() const { return options_.enabled && static_cast<bool>(options_.onTap); }

  CollapsibleTreeToggleOptions options_;
  IconWidget* icon_;
};

}  // namespace kw
