#include "pages/window/backtest/view/strategy_run_chart_style_buttons.h"

#include "kit/components/chart/tools_bar/chart_tools_bar_options.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"

#include <QHBoxLayout>

namespace kw {

StrategyRunChartStyleButtons::StrategyRunChartStyleButtons(
    ObservableValue<std::shared_ptr<const JovChartStyle>>& chartStyle, std::function<void(ChartStyle)> changeChartStyle,
    QWidget* parent)
    : KitWidget(parent), chartStyle_(chartStyle), changeChartStyle_(std::move(changeChartStyle)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kSpacing);
  for (std::size_t i = 0; i < kStyles.size(); ++i) {
    buttons_[i] = new ButtonWidget({}, this);
    row->addWidget(buttons_[i]);
  }
  chartStyle_.value([this](const auto&) { rebuild(); }, lifetime());
}

StrategyRunChartStyleButtons::~StrategyRunChartStyleButtons() = default;

ButtonWidget* StrategyRunChartStyleButtons::button(ChartStyle style) const {
  for (std::size_t i = 0; i < kStyles.size(); ++i) {
    if (kStyles[i] == style) return buttons_[i];
  }
  return nullptr;
}

std::optional<ChartStyle> StrategyRunChartStyleButtons::highlighted() const {
  const std::shared_ptr<const JovChartStyle>& style = chartStyle_.current();
  if (!style || !button(style->chartStyle)) return std::nullopt;
  return style->chartStyle;
}

QSize StrategyRunChartStyleButtons::sizeHint() const {
  const int n = static_cast<int>(kStyles.size());
  return {n * kButtonWidth + (n - 1) * kSpacing, kButtonHeight};
}

void StrategyRunChartStyleButtons::rebuild() {
  const std::optional<ChartStyle> current = highlighted();
  for (std::size_t i = 0; i < kStyles.size(); ++i) {
    const ChartStyle style = kStyles[i];
    const bool active = current == style;
    ButtonWidgetOptions o;
    o.type = ButtonWidgetType::child;
    o.child = IconWidget::svg(chartStyleIcon(style), {.size = kIconSize});
    o.tooltip = resolveChartStyleLabel(style);
    o.width = kButtonWidth;
    o.height = kButtonHeight;
    o.borderRadius = 4;
    o.border = active;
    if (active) {
      o.borderColor = KitColor(KitColorRole::accent);
      o.backgroundColor = KitColor(KitColorRole::accent).withOpacity(0.1);
    }
    o.onTap = [this, style] {
      if (changeChartStyle_) changeChartStyle_(style);
    };
    buttons_[i]->setOptions(std::move(o));
  }
}

}  // namespace kw
