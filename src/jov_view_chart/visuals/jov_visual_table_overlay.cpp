#include "jov_view_chart/visuals/jov_visual_table_overlay.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

namespace kw {

JovVisualTableOverlay::JovVisualTableOverlay(QWidget* parent, const JovVisualStyle& style)
    : QWidget(parent), style_(style) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

void JovVisualTableOverlay::setController(JovVisualController* controller) {
  if (controller == controller_) return;
  subscription_.release();
  controller_ = controller;
  if (controller_) controller_->listen([this] { relayout(); }, subscription_);
  relayout();
}

void JovVisualTableOverlay::setFrame(const JovVisualTableFrame& frame) {
  if (frame == frame_) return;
  frame_ = frame;
  relayout();
}

void JovVisualTableOverlay::relayout() {
  panels_ = controller_ ? JovVisualTableLayout::build(controller_->tables(), frame_, style_, QSizeF(size()), text_)
                        : std::vector<JovVisualTablePanel>{};
  // Only the panels take part in painting: the chart's crosshair and hover
  // repaints elsewhere never reach this layer.
  QRegion shown;
  for (const JovVisualTablePanel& panel : panels_) shown += panel.rect.toAlignedRect().adjusted(-1, -1, 1, 1);
  if (shown.isEmpty()) {
    clearMask();
  } else {
    setMask(shown);
  }
  update();
}

void JovVisualTableOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void JovVisualTableOverlay::paintEvent(QPaintEvent*) {
  if (panels_.empty()) return;
  QPainter canvas(this);
  JovVisualTableLayout::paint(canvas, panels_, style_, text_);
}

}  // namespace kw
