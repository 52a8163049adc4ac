#include "jov_view_chart/kit/chart_text_widget.h"

#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/visuals/jov_visual_fonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace kw {

ChartTextWidget::ChartTextWidget(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  resize(sizeHint());
}

ChartTextWidget* ChartTextWidget::button(const QString& text, QWidget* parent) {
  return new ChartTextWidget({.text = text,
                              .style = {.color = QColor::fromRgba(chart_kit::kWhite), .fontSize = 14, .fontWeight = 500},
                              .color = QColor::fromRgba(chart_kit::kWhite),
                              .fontSize = 13,
                              .softWrap = false},
                             parent);
}

void ChartTextWidget::setText(const QString& text) {
  if (text == params_.text) return;
  params_.text = text;
  updateGeometry();
  update();
}

ChartTextStyle ChartTextWidget::resolvedStyle() const {
  ChartTextStyle s = params_.style;
  if (params_.color) s.color = *params_.color;
  if (params_.fontSize) s.fontSize = *params_.fontSize;
  if (params_.fontWeight) s.fontWeight = *params_.fontWeight;
  if (params_.height) s.height = *params_.height;
  return s;
}

QFont ChartTextWidget::font() const {
  const ChartTextStyle s = resolvedStyle();
  return JovVisualFonts::text(s.fontSize, s.fontWeight);
}

int ChartTextWidget::lineHeight() const {
  const ChartTextStyle s = resolvedStyle();
  if (s.height) return int(std::ceil(*s.height * s.fontSize));
  return QFontMetrics(font()).height();
}

int ChartTextWidget::textFlags() const {
  return Qt::AlignLeft | Qt::AlignVCenter | (params_.softWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QSize ChartTextWidget::sizeHint() const {
  if (params_.text.isEmpty()) return {0, 0};
  const QFontMetrics metrics(font());
  const int width = metrics.horizontalAdvance(params_.text) + 1;
  return {width, lineHeight()};
}

int ChartTextWidget::heightForWidth(int width) const {
  if (params_.text.isEmpty()) return 0;
  const QFontMetrics metrics(font());
  const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(width, 1), 100000), textFlags(), params_.text);
  const int lines = std::max(1, (bounds.height() + metrics.height() - 1) / metrics.height());
  return lines * lineHeight();
}

void ChartTextWidget::paintEvent(QPaintEvent*) {
  if (params_.text.isEmpty()) return;
  QPainter painter(this);
  painter.setClipRect(rect());
  painter.setFont(font());
  painter.setPen(resolvedStyle().color);
  painter.drawText(rect(), textFlags(), params_.text);
}

}  // namespace kw
