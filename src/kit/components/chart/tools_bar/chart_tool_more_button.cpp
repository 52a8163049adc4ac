#include "kit/components/chart/tools_bar/chart_tool_more_button.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/icons/icon_widget.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kw {

ChartToolMoreButton::ChartToolMoreButton(std::vector<AppDropdownItem> items,
                                         std::function<void(const QString&)> onSelected, QWidget* parent)
    : KitWidget(parent) {
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  auto* arrow = new QWidget;
  auto* arrowLayout = new QHBoxLayout(arrow);
  arrowLayout->setContentsMargins(0, 0, 0, 0);
  arrowLayout->addWidget(IconWidget::svg(QStringLiteral("assets/svg/array_down.svg"), {.size = 5}), 0,
                         Qt::AlignCenter);
  dropdown_ = new AppDropdown(
      {.items = std::move(items),
       .onChanged =
           [onSelected = std::move(onSelected)](const Value& value) {
             if (value.isString() && onSelected) onSelected(value.toString());
           },
       .menuWidth = kMenuWidth,
       .maxHeight = 800,
       .offset = 0,
       .onOpenChanged =
           [this](bool open) {
             menuOpen_ = open;
             update();
           },
       .searchable = false},
      arrow, this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(dropdown_);
}

// The dropdown goes first: closing its open menu reports to this button.
ChartToolMoreButton::~ChartToolMoreButton() { delete dropdown_; }

void ChartToolMoreButton::paintEvent(QPaintEvent*) {
  if (!hovered_ && !menuOpen_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(KitColor(KitColorRole::track).resolve(), 1));
  painter.setBrush(KitColor(KitColorRole::raised).resolve());
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void ChartToolMoreButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ChartToolMoreButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

}  // namespace kw
