// JovVisualRenderer: the text-shape markers (shapes, icon glyphs, captions).
#include "jov_view_chart/visuals/jov_visual_fonts.h"
#include "jov_view_chart/visuals/jov_visual_icon_table.h"
#include "jov_view_chart/visuals/jov_visual_renderer.h"
#include "jov_view_chart/visuals/jov_visual_text_shape_geometry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <cmath>
#include <map>

namespace kw {
namespace {

using Geometry = JovVisualTextShapeGeometry;

// Glyph outlines are made once at this size and scaled, so fractional
// marker sizes keep their exact size.
constexpr double kGlyphReferenceSize = 100.0;

// A marker centred farther than this outside its pane cannot reach into it
// (sizes and captions are bounded by the scene limits).
constexpr double kMarkerReach = 1e5;

// The glyph's outline with its layout box (advance by line height) centred
// on the origin; empty when the font lacks it. One per icon name at most.
const QPainterPath& glyphOutline(char32_t codepoint) {
  static std::map<char32_t, QPainterPath> outlines;
  auto found = outlines.find(codepoint);
  if (found != outlines.end()) return found->second;
  QPainterPath path;
  const QFont font = JovVisualFonts::icon(int(kGlyphReferenceSize));
  const QFontMetricsF metrics(font);
  if (metrics.inFontUcs4(uint(codepoint))) {
    const QString glyph = QString::fromUcs4(&codepoint, 1);
    const double width = metrics.horizontalAdvance(glyph);
    path.addText(QPointF(-width / 2.0, -metrics.height() / 2.0 + metrics.ascent()), font, glyph);
  }
  return outlines.emplace(codepoint, std::move(path)).first->second;
}

}  // namespace

void JovVisualRenderer::paintTextShapes(QPainter& canvas, const QRectF& rect, const JovVisualNode& node,
                                        const JovVisualTextShapeNode& shapes) {
  const std::optional<JovPriceBounds> bounds = resolveEffectiveBounds(node.pane(), !shapes.affectsBounds);
  if (!bounds) return;
  const auto yOf = [&](double value) { return valueToY(value, *bounds, rect); };
  const QRectF reach = rect.adjusted(-kMarkerReach, -kMarkerReach, kMarkerReach, kMarkerReach);
  const auto slice = controller_.visibleIndexedItems(shapes.items, frame_.candles, frame_.startIndex, frame_.endIndex);
  // Later items paint over earlier ones.
  for (const auto& it : slice.window()) {
    if (it.index < 0 || size_t(it.index) >= frame_.candles.size()) continue;
    const JovVisualTextShapeItem& item = *it.item;
    const double s = Geometry::effectiveSize(item, frame_.candleWidth);
    const double k = Geometry::offsetScale(item, s);
    const double y0 = yOf(item.value);
    const double cy = Geometry::centerY(item, frame_.candles[size_t(it.index)], yOf, k, y0, s);
    const double cx = Geometry::centerX(item, indexCenterX(double(it.index)), frame_.candleWidth, s);
    if (!std::isfinite(cx) || !std::isfinite(cy) || !reach.contains(cx, cy)) continue;
    paintShape(canvas, item, QPointF(cx, cy), s, Geometry::inlineDirection(item));
  }
}

void JovVisualRenderer::paintShape(QPainter& canvas, const JovVisualTextShapeItem& item, QPointF center, double s,
                                   int direction) {
  const QColor fill = QColor::fromRgba(item.color);
  const bool bordered = item.borderColor && item.borderWidth > 0.0;
  if (item.shape == JovVisualTextShape::icon) {
    paintIcon(canvas, item, center, s);
  } else {
    // Only icon glyphs turn; every other shape ignores the rotation.
    const std::vector<QPainterPath> outlines = Geometry::outlines(item.shape, center, s);
    if (bordered) {
      const QPen border(QColor::fromRgba(*item.borderColor), item.borderWidth, Qt::SolidLine, Qt::FlatCap,
                        Qt::MiterJoin);
      for (const QPainterPath& path : outlines) canvas.strokePath(path, border);
    }
    for (const QPainterPath& path : outlines) canvas.fillPath(path, fill);
  }
  if (!item.text || item.text->isEmpty()) return;
  const JovVisualTextStyle& look = style_.labelTextStyle;
  const double fontSize = Geometry::captionFontSize(s);
  const QSizeF size = text_.measure(*item.text, fontSize, look.fontWeight);
  const double captionY = Geometry::captionCenterY(item.shape, center.y(), s, direction, size.height());
  const QPointF topLeft(center.x() - size.width() / 2.0, captionY - size.height() / 2.0);
  if (!QRectF(topLeft, size).intersects(canvas.clipBoundingRect())) return;
  text_.paint(canvas, topLeft, *item.text, QColor::fromRgba(item.textColor.value_or(0xFFFFFFFF)), fontSize,
              look.fontWeight);
}

void JovVisualRenderer::paintIcon(QPainter& canvas, const JovVisualTextShapeItem& item, QPointF center, double s) {
  const std::optional<char32_t> codepoint = item.icon ? JovVisualIconTable::codepoint(*item.icon) : std::nullopt;
  if (!codepoint || !JovVisualFonts::iconFontAvailable()) return;
  const QPainterPath& outline = glyphOutline(*codepoint);
  if (outline.isEmpty()) return;
  const double scale = Geometry::iconFontSize(s) / kGlyphReferenceSize;
  QTransform place;
  place.translate(center.x(), center.y());
  if (item.rotationRadians != 0.0) place.rotateRadians(item.rotationRadians);
  place.scale(scale, scale);
  // Mapped rather than drawn under the transform, so the outline's width
  // stays in pixels.
  const QPainterPath glyph = place.map(outline);
  if (item.borderColor && item.borderWidth > 0.0) {
    canvas.strokePath(glyph, QPen(QColor::fromRgba(*item.borderColor), item.borderWidth, Qt::SolidLine, Qt::RoundCap,
                                  Qt::RoundJoin));
  }
  canvas.fillPath(glyph, QColor::fromRgba(item.color));
}

}  // namespace kw
