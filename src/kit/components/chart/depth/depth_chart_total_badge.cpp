#include "kit/components/chart/depth/depth_chart_total_badge.h"

#include "kit/widgets/text_widget.h"

#include <QPainter>

namespace kw::detail {
namespace {

constexpr int kInsetX = 6;

}  // namespace

DepthChartTotalBadge::DepthChartTotalBadge(KitColor side, KitColor text, QWidget* parent)
    : KitWidget(parent), side_(side) {
  label_ = new TextWidget({.text = {}, .color = text, .size = 12, .maxLines = 1, .softWrap = false}, this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DepthChartTotalBadge::setText(const QString& text) {
  if (text == label_->sourceText()) return;
  label_->setSourceText(text);
  updateGeometry();
  resize(sizeHint());
}

QString DepthChartTotalBadge::text() const { return label_->text(); }

QSize DepthChartTotalBadge::sizeHint() const {
  const QSize text = label_->sizeHint();
  return {text.width() + 2 * kInsetX, text.height()};
}

void DepthChartTotalBadge::resizeEvent(QResizeEvent*) {
  const QSize text = label_->sizeHint();
  label_->setGeometry(kInsetX, (height() - text.height()) / 2, text.width(), text.height());
}

void DepthChartTotalBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color(side_), 1));
  painter.setBrush(color(side_.withOpacity(0.15)));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

}  // namespace kw::detail
