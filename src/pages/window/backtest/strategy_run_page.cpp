#include "pages/window/backtest/strategy_run_page.h"

#include "kit/components/window_chart_style_bar.h"
#include "kit/widgets/text_widget.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kw {

StrategyRunPage::StrategyRunPage(std::function<void(QObject*)> setWindowContext, std::function<void()> onClose,
                                 QWidget* parent)
    : KitWidget(parent), setWindowContext_(std::move(setWindowContext)), onClose_(std::move(onClose)) {
  setWindowContext_(window());
}

StrategyRunPage::~StrategyRunPage() = default;

QString StrategyRunPage::runWindowTitle(const QString& blueprintName, const QString& symbol) {
  return blueprintName + QStringLiteral(" \u00B7 ") + symbol;
}

WindowChartStyleBar* StrategyRunPage::buildWindowBar(const QString& title) {
  auto* bar = new WindowChartStyleBar(
      {.centerBuilder = [title](bool focused) -> QWidget* {
         return new TextWidget({.text = title,
                                .literal = true,
                                .color = focused ? KitColorRole::strongText : KitColorRole::secondaryText,
                                .size = 12,
                                .weight = 600,
                                .maxLines = 1,
                                .softWrap = false,
                                .overflow = TextOverflow::ellipsis});
       },
       .closeAction =
           [this, guard = lifetime().guard()] {
             if (guard) handleClose();
           }},
      this);
  WindowBarBinding::bind(*bar);
  return bar;
}

void StrategyRunPage::layOutFrame(QWidget* windowBar, QWidget* toolbar, QWidget* workspace) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(windowBar);
  layout->addWidget(toolbar);
  layout->addWidget(workspace, 1);
}

void StrategyRunPage::handleClose() {
  if (onClose_) onClose_();
}

bool StrategyRunPage::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) setWindowContext_(window());
  return KitWidget::event(event);
}

void StrategyRunPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color(KitColorRole::pageBackground));
}

}  // namespace kw
