#pragma once

#include <QPainterPath>
#include <QPointF>

#include <cstddef>
#include <optional>

class QPainter;
class QPen;

namespace kw {

// A dash pattern for one line length, each value in tenths of a pixel
// (rounded, halves away from zero), so lengths within 0.05 px share a path.
struct DashKey {
  qint64 length = 0;
  qint64 dash = 0;
  qint64 gap = 0;

  bool operator==(const DashKey&) const = default;
};

// Dashed lines as one cached path per length and pattern, placed by a
// transform: a frame that repeats its grid, crosshair and trade lines builds
// no new path. The cache lives for the process and is never cleared; it
// grows only with the distinct lengths that occur.
class DashedLine {
 public:
  static constexpr double kDefaultDash = 4;
  static constexpr double kDefaultGap = 3;
  // A pattern finer than this over its length would build a path of that
  // many dashes; such a line is drawn with its first kMaxSegments dashes.
  static constexpr int kMaxSegments = 20'000;

  // Nothing for a length that is not positive and finite, or a pattern
  // whose dash + gap is not above 0. The pen is used as given, the brush
  // is off for the call.
  static void draw(QPainter& painter, QPointF start, QPointF end, const QPen& pen, double dash = kDefaultDash,
                   double gap = kDefaultGap);

  // Where draw() puts the cached path of a line: its length and the
  // rotation in degrees about the start; nothing when draw() paints nothing.
  struct Placement {
    double length = 0;
    double degrees = 0;
  };
  static std::optional<Placement> placementOf(QPointF start, QPointF end, double dash, double gap);
  // A dash path as draw() paints it: turned by degrees about the start.
  static void drawPath(QPainter& painter, QPointF start, double degrees, const QPainterPath& path, const QPen& pen);

  static DashKey keyFor(double length, double dash, double gap);
  // The path of the key the values round to, built on the first request.
  static const QPainterPath& pathFor(double length, double dash, double gap);
  // Dashes from (0, 0) along the x axis, each its own sub-path, the last cut
  // at the length.
  static QPainterPath build(double length, double dash, double gap);
  static std::size_t cachedPathCount();
};

}  // namespace kw
