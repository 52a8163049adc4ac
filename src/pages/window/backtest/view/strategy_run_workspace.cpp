#include "pages/window/backtest/view/strategy_run_workspace.h"

#include "kit/style/kit_palette.h"
#include "pages/blueprint/index/page/blueprint_page.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace kw {
namespace {

// The 1-pixel line between the panel and the content.
class DividerLine : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), color(KitColorRole::raised));
  }
};

int px(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

double StrategyRunWorkspace::panelUpperLimit(double width) {
  return std::max(width - kDividerWidth - kContentReserve, kMinPanelWidth);
}

double StrategyRunWorkspace::shownPanelWidth(double wanted, double width) {
  return kitClamp(wanted, kMinPanelWidth, panelUpperLimit(width));
}

double StrategyRunWorkspace::handleLeft(double panelWidth, double width) {
  return kitClamp(panelWidth + kDividerWidth / 2 - kHandleWidth / 2, 0, std::max(width - kHandleWidth, 0.0));
}

StrategyRunWorkspace::StrategyRunWorkspace(QWidget* panel, QWidget* content, ObservableValue<double>& panelWidth,
                                           std::function<void(double)> setPanelWidth, QWidget* parent)
    : KitWidget(parent),
      panel_(panel),
      content_(content),
      line_(new DividerLine(this)),
      handle_(nullptr),
      panelWidth_(panelWidth),
      setPanelWidth_(std::move(setPanelWidth)) {
  panel_->setParent(this);
  content_->setParent(this);
  handle_ =
      new detail::VerticalDividerHandle([this](double movement) { resizeParametersPanel(movement, width()); }, this);
  handle_->raise();
  panelWidth_.changes([this](double) { layoutParts(); }, lifetime());
  layoutParts();
}

StrategyRunWorkspace::~StrategyRunWorkspace() = default;

void StrategyRunWorkspace::resizeParametersPanel(double movement, double workspaceWidth) {
  const double upper = panelUpperLimit(workspaceWidth);
  const double current = kitClamp(panelWidth_.current(), kMinPanelWidth, upper);
  const double next = kitClamp(current + movement, kMinPanelWidth, upper);
  if (next != current) setPanelWidth_(next);
}

void StrategyRunWorkspace::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  layoutParts();
}

void StrategyRunWorkspace::layoutParts() {
  const double w = width();
  const int h = height();
  const double p = shownPanelWidth(panelWidth_.current(), w);
  panel_->setGeometry(0, 0, px(p), h);
  line_->setGeometry(px(p), 0, px(kDividerWidth), h);
  const int contentLeft = px(p + kDividerWidth);
  content_->setGeometry(contentLeft, 0, std::max(px(w) - contentLeft, 0), h);
  handle_->setGeometry(px(handleLeft(p, w)), 0, px(kHandleWidth), h);
}

}  // namespace kw
