/*
 * Paints a segmented switch and maps a point back to a segment. The painter works in layers, from
 * the track through its edge shadows and the thumb to the labels, so later layers cover earlier
 * ones. Both functions divide the area's width by the segment count, which keeps a click in step
 * with the label drawn there.
 */
#include "kit/widgets/buttons/switch_track.h"

#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

// Limits the radius to between zero and half the shorter side: a 40 by 20 box asked for 16 gets
// 10.
QPainterPath rounded(const QRectF& box, double radius) {
  QPainterPath path;
  const double r = std::max(0.0, std::min(radius, std::min(box.width(), box.height()) / 2));
  path.addRoundedRect(box, r, r);
  return path;
}

const KitColor kLabelOn = KitColorRole::strongText;
const KitColor kLabelOff = KitColorRole::bodyText;

}  // namespace

void paintSwitchTrack(QPainter& painter, const SwitchTrackLook& look) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = rounded(look.track, look.trackRadius);
  painter.fillPath(shape, KitColor(KitColorRole::raised).resolve());
  painter.fillPath(shape, KitGradient{KitColor(KitColorRole::accent).withOpacity(0),
                                      KitColor(KitColorRole::accent).withOpacity(0.2)}
                              .brush(look.track));
  // Hard shadows outside the box cannot be painted by the widget; the sliver
  // each would show is folded onto the track's own edge, as buttons do.
  const KitBoxShadow shadows[] = {
      {.color = KitColorRole::bevelShadow, .offset = QPointF(0, -0.49)},
      {.color = KitColorRole::bevelHighlight, .offset = QPointF(0, 0.49)},
      {.color = KitColor(KitColorRole::accent).withOpacity(0.2), .spread = 0.97},
  };
  // Subtracting the shifted, shrunken shape leaves the visible sliver. An offset of -0.49 moves
  // the inner shape down and leaves a strip along the top; a spread of 0.97 leaves a ring on all
  // sides.
  for (const KitBoxShadow& s : shadows) {
    const QRectF inner = look.track.translated(-s.offset).adjusted(s.spread, s.spread, -s.spread, -s.spread);
    painter.fillPath(shape.subtracted(rounded(inner, std::max(0.0, look.trackRadius - s.spread))), s.color.resolve());
  }

  const int count = static_cast<int>(look.labels.size());
  if (count > 0 && look.area.width() > 0) {
    const double segment = look.area.width() / count;
    // The position comes from thumbLeft, not from selected, so the thumb can stand between two
    // segments.
    const QRectF thumb(look.area.left() + look.thumbLeft, look.area.top(), segment, look.area.height());
    painter.fillPath(rounded(thumb, look.thumbRadius), KitColor(KitColorRole::accent).withOpacity(0.4).resolve());
    painter.setPen(QPen(KitColor(KitColorRole::accent).resolve(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(thumb.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, look.thumbRadius - 0.5)));

    painter.setFont(kitFont(12, 600));
    for (int i = 0; i < count; ++i) {
      const QRectF cell(look.area.left() + segment * i, look.area.top(), segment, look.area.height());
      painter.setPen((i == look.selected ? kLabelOn : kLabelOff).resolve());
      const QString shown = painter.fontMetrics().elidedText(look.labels[i], Qt::ElideRight,
                                                             std::max(0, static_cast<int>(std::floor(cell.width()))));
      painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
  }
  painter.restore();
}

// Only x counts, with the right edge excluded. For an area from 10 to 100 with three segments, x =
// 70 gives 60 / 30 = 2. The clamp catches a quotient rounded up to count.
int switchSegmentAt(const QRectF& area, int count, QPointF at) {
  if (count <= 0 || area.width() <= 0 || at.x() < area.left() || at.x() >= area.right()) return -1;
  const int index = static_cast<int>((at.x() - area.left()) / (area.width() / count));
  return std::clamp(index, 0, count - 1);
}

}  // namespace kw
