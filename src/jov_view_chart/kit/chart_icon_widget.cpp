/*
 * Draws an icon from an SVG, a raster image or a font glyph into a square picture and keeps it for
 * later repaints. render() works from its parameters alone; paintEvent() calls it when the cache
 * is empty or was made for another device pixel ratio, then centres the result. A setter given a
 * new value empties the cache, so the next paint draws afresh.
 */
#include "jov_view_chart/kit/chart_icon_widget.h"

#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/visuals/jov_visual_fonts.h"
#include "jov_view_chart/visuals/jov_visual_icon_table.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

// A size of 16 at scale 1.5 gives 24, and 0 gives 1. A size that is not finite also gives 1,
// because NaN would pass through the clamp and has no defined conversion to int.
int pixels(double size, qreal scale) {
  const double px = std::isfinite(size) ? std::round(size * scale) : 1;
  return int(std::clamp(px, 1.0, 4096.0));
}

void tint(QImage& picture, const QColor& color) {
  QPainter painter(&picture);
  // SourceIn keeps the alpha already in the picture and replaces its colours, so transparent
  // pixels stay transparent.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(picture.rect(), color);
}

}  // namespace

ChartIconWidget::ChartIconWidget(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  resize(sizeHint());
}

void ChartIconWidget::setColor(std::optional<QColor> color) {
  if (color == params_.color) return;
  params_.color = color;
  cache_ = {};
  update();
}

void ChartIconWidget::setPath(const QString& path) {
  if (path == params_.path) return;
  params_.path = path;
  cache_ = {};
  update();
}

QString ChartIconWidget::resourcePath(const QString& path) {
  if (path.startsWith(QLatin1Char(':'))) return path;
  return QStringLiteral(":/jov_view_chart/") + path;
}

QImage ChartIconWidget::render(const Params& params, qreal scale) {
  const int side = pixels(params.size, scale);
  QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  switch (params.type) {
    case IconWidgetType::svg: {
      QSvgRenderer svg(resourcePath(params.path));
      if (!svg.isValid()) return picture;
      QPainter painter(&picture);
      painter.setRenderHint(QPainter::Antialiasing);
      svg.render(&painter, QRectF(0, 0, side, side));
      // The painter must end here because tint() opens its own, and an image takes only one active
      // painter at a time.
      painter.end();
      if (params.color) tint(picture, *params.color);
      break;
    }
    case IconWidgetType::image: {
      const QImage source(resourcePath(params.path));
      if (source.isNull()) return picture;
      // The source keeps its proportions: 200 × 100 in a side of 32 becomes 32 × 16 and is drawn 8
      // pixels down.
      const QImage scaled = source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      QPainter painter(&picture);
      painter.drawImage(QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
      painter.end();
      if (params.color) tint(picture, *params.color);
      break;
    }
    case IconWidgetType::icon: {
      const std::optional<char32_t> glyph = JovVisualIconTable::codepoint(params.path);
      // An unknown glyph name leaves the picture fully transparent.
      if (!glyph) return picture;
      QPainter painter(&picture);
      painter.setFont(JovVisualFonts::icon(side));
      painter.setPen(params.color.value_or(QColor::fromRgba(chart_kit::kHintText)));
      painter.drawText(picture.rect(), Qt::AlignCenter, QString::fromUcs4(&*glyph, 1));
      break;
    }
  }
  return picture;
}

QSize ChartIconWidget::sizeHint() const {
  const int side = pixels(params_.size, 1);
  return {side, side};
}

void ChartIconWidget::paintEvent(QPaintEvent*) {
  const qreal scale = devicePixelRatioF();
  if (cache_.isNull() || !qFuzzyCompare(cache_.devicePixelRatio(), scale)) {
    cache_ = render(params_, scale);
    // The stored ratio is what the check above compares on the next paint. At ratio 2 an icon of
    // size 16 is held as 32 pixels and shown 16 wide.
    cache_.setDevicePixelRatio(scale);
  }
  const QSizeF shown = QSizeF(cache_.size()) / scale;
  QPainter painter(this);
  painter.drawImage(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), cache_);
}

}  // namespace kw
