#include "kit/components/chart/tools_bar/chart_style_menu_icon.h"

#include "kit/widgets/icons/icon_widget.h"

namespace kw {

ChartStyleMenuIcon::ChartStyleMenuIcon(const QString& iconPath, bool current, QWidget* parent) : KitWidget(parent) {
  const int box = static_cast<int>(kBox);
  setFixedSize(box, box);
  icon_ = IconWidget::svg(iconPath, {.size = kBox}, this);
  icon_->setGeometry(0, 0, box, box);
  if (current) {
    const int badge = static_cast<int>(kBadge);
    badge_ = IconWidget::svg(QStringLiteral("assets/svg/checked.svg"), {.size = kBadge}, this);
    badge_->setGeometry(box - badge, box - badge, badge, badge);
  }
}

QSize ChartStyleMenuIcon::sizeHint() const { return {static_cast<int>(kBox), static_cast<int>(kBox)}; }

}  // namespace kw
