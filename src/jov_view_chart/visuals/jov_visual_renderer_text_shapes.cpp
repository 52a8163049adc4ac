// JovVisualRenderer: the text-shape markers (shapes, icon glyphs, captions).
#include "jov_view_chart/visuals/jov_visual_fonts.h"
#include "jov_view_chart/visuals/jov_visual_icon_table.h"
#include "jov_view_chart/visuals/jov_visual_renderer.h"
#include "jov_view_chart/visuals/jov_visual_sprite_cache.h"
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

// A marker's body as the sprite cache tells it apart.
JovVisualSpriteCache::Look lookOf(const JovVisualTextShapeItem& item, double s) {
  JovVisualSpriteCache::Look look;
  look.kind = int(item.shape);
  look.size = s;
  look.color = item.color;
  if (item.borderColor && item.borderWidth > 0.0) {
    look.borderColor = *item.borderColor;
    look.borderWidth = item.borderWidth;
  }
  return look;
}

// What the outlines cover with a stroke of the width around them (mitred
// corners reach farther than half the width).
QRectF extentOf(const std::vector<QPainterPath>& paths, double borderWidth) {
  QRectF covered;
  for (const QPainterPath& path : paths) covered = covered.united(path.controlPointRect());
  const double grow = 2.0 * borderWidth + 1.0;
  return covered.adjusted(-grow, -grow, grow, grow);
}

}  // namespace

void JovVisualRenderer::paintTextShapes(QPainter& canvas, const QRectF& rect, const JovVisualNode& node,
                                        const JovVisualTextShapeNode& shapes) {
  const std::optional<JovPriceBounds> bounds = resolveEffectiveBounds(node.pane(), !shapes.affectsBounds);
  if (!bounds) return;
  const auto yOf = [&](double value) { return valueToY(value, *bounds, rect); };
  const QRectF reach = rect.adjusted(-kMarkerReach, -kMarkerReach, kMarkerReach, kMarkerReach);
  const auto slice = controller_.visibleIndexedItems(shapes.items, frame_.candles, frame_.startIndex, frame_.endIndex);
  // The painter's state stays as it is through the node's markers (a
  // marker drawn by Qt restores it), so their captions' pixels are read once.
  const std::optional<JovVisualPixels>& textPixels = captionPixels(canvas, rect);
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
    paintShape(canvas, textPixels, item, QPointF(cx, cy), s, Geometry::inlineDirection(item));
  }
}

const std::optional<JovVisualPixels>& JovVisualRenderer::captionPixels(QPainter& canvas, const QRectF& area) {
  const QTransform transform = canvas.deviceTransform();
  // Exactly the same area (QRectF's == allows a little).
  const auto same = [&](const QRectF& kept) {
    return kept.x() == area.x() && kept.y() == area.y() && kept.width() == area.width() &&
           kept.height() == area.height();
  };
  if (!captionPixels_ || captionPixels_->device != canvas.device() || captionPixels_->transform != transform ||
      !same(captionPixels_->area)) {
    captionPixels_ = CaptionPixels{canvas.device(), transform, area, JovVisualTextPainter::pixelsFor(canvas)};
  }
  return captionPixels_->pixels;
}

void JovVisualRenderer::paintShape(QPainter& canvas, const std::optional<JovVisualPixels>& textPixels,
                                   const JovVisualTextShapeItem& item, QPointF center, double s, int direction) {
  if (item.shape == JovVisualTextShape::icon) {
    paintIcon(canvas, textPixels ? &*textPixels : nullptr, item, center, s);
  } else {
    // Only icon glyphs turn; every other shape ignores the rotation.
    const JovVisualSpriteCache::Look look = lookOf(item, s);
    const auto outlines = [shape = item.shape, s] { return Geometry::outlines(shape, QPointF(), s); };
    JovVisualSpriteCache::shared().paint(
        canvas, look, center, [&] { return extentOf(outlines(), look.borderWidth); },
        [&](QPainter& painter) {
          const std::vector<QPainterPath> paths = outlines();
          if (look.borderWidth > 0.0) {
            const QPen border(QColor::fromRgba(look.borderColor), look.borderWidth, Qt::SolidLine, Qt::FlatCap,
                              Qt::MiterJoin);
            for (const QPainterPath& path : paths) painter.strokePath(path, border);
          }
          for (const QPainterPath& path : paths) painter.fillPath(path, QColor::fromRgba(look.color));
        },
        textPixels ? &*textPixels : nullptr);
  }
  if (!item.text || item.text->isEmpty()) return;
  const JovVisualTextStyle& look = style_.labelTextStyle;
  const double fontSize = Geometry::captionFontSize(s);
  const QSizeF size = text_.measure(*item.text, fontSize, look.fontWeight);
  const double captionY = Geometry::captionCenterY(item.shape, center.y(), s, direction, size.height());
  const QPointF topLeft(center.x() - size.width() / 2.0, captionY - size.height() / 2.0);
  if (!QRectF(topLeft, size).intersects(canvas.clipBoundingRect())) return;
  text_.paint(canvas, textPixels, topLeft, *item.text, QColor::fromRgba(item.textColor.value_or(0xFFFFFFFF)), fontSize,
              look.fontWeight);
}

void JovVisualRenderer::paintIcon(QPainter& canvas, const JovVisualPixels* pixels, const JovVisualTextShapeItem& item,
                                  QPointF center, double s) {
  const std::optional<char32_t> codepoint = item.icon ? JovVisualIconTable::codepoint(*item.icon) : std::nullopt;
  if (!codepoint || !JovVisualFonts::iconFontAvailable()) return;
  const QPainterPath& outline = glyphOutline(*codepoint);
  if (outline.isEmpty()) return;
  const double scale = Geometry::iconFontSize(s) / kGlyphReferenceSize;
  JovVisualSpriteCache::Look look = lookOf(item, s);
  look.code = quint32(*codepoint);
  look.rotation = item.rotationRadians;
  const auto placed = [&] {
    QTransform place;
    if (look.rotation != 0.0) place.rotateRadians(look.rotation);
    place.scale(scale, scale);
    // Mapped rather than drawn under the transform, so the outline's width
    // stays in pixels.
    return place.map(outline);
  };
  JovVisualSpriteCache::shared().paint(
      canvas, look, center, [&] { return extentOf({placed()}, look.borderWidth); },
      [&](QPainter& painter) {
        const QPainterPath glyph = placed();
        if (look.borderWidth > 0.0) {
          painter.strokePath(glyph, QPen(QColor::fromRgba(look.borderColor), look.borderWidth, Qt::SolidLine,
                                         Qt::RoundCap, Qt::RoundJoin));
        }
        painter.fillPath(glyph, QColor::fromRgba(look.color));
      },
      pixels);
}

}  // namespace kw
