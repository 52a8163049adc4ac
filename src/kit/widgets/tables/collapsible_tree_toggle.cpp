/*
 * Draws a small rounded box with a plus or minus icon and runs its action when the left button
 * goes down; a press it does not act on is ignored, so Qt passes it to the row.
 */
#include "kit/widgets/tables/collapsible_tree_toggle.h"

#include "kit/widgets/icons/icon_widget.h"

#include <QMouseEvent>
#include <QPainter>

namespace kw {
namespace {

IconWidgetOptions iconFor(bool expanded) {
  return {.type = IconWidgetType::svg,
          .assetPath = expanded ? CollapsibleTreeToggle::kExpandedIcon : CollapsibleTreeToggle::kCollapsedIcon,
          .size = CollapsibleTreeToggle::kIconEdge,
          .color = KitColor(KitColorRole::bodyText)};
}

}  // namespace

// options_ is declared before icon_ and so initialised first; the icon is chosen from the member
// because the parameter has been moved from.
CollapsibleTreeToggle::CollapsibleTreeToggle(CollapsibleTreeToggleOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)), icon_(new IconWidget(iconFor(options_.expanded), this)) {
  setFixedSize(kEdge, kEdge);
  icon_->move(kIconAt);
  // The icon only shows; presses belong to the box.
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CollapsibleTreeToggle::setOptions(CollapsibleTreeToggleOptions options) {
  const bool wasExpanded = options_.expanded;
  options_ = std::move(options);  // the latest action even when the look is unchanged
  if (wasExpanded != options_.expanded) icon_->setOptions(iconFor(options_.expanded));
}

void CollapsibleTreeToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color(KitColor(KitColorRole::secondaryText).withOpacity(kBorderOpacity)), 1));
  painter.setBrush(color(KitColorRole::raised));
  // The half-pixel inset centres the 1 px pen on pixels: the path runs from 0.5 to 11.5, the
  // stroke fills pixels 0 and 11, and a path radius of 3.5 gives an outer one of 4.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
}

void CollapsibleTreeToggle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !reacts()) return event->ignore();
  const KitAction<> tap = options_.onTap;  // the tree may rebuild from inside it
  tap();
}

}  // namespace kw
