#include "jov_view_chart/renderer/chart_grid.h"

#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/dashed_line.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace kw {
namespace {

// Qt's thin-line stroker works on device coordinates in whole 1/64 px, so a
// dashed line moved by whole pixels lights the same pixels, moved, with the
// same coverages. The grid repeats one line many times a frame (a dash
// every 7 px over the whole pane), so each distinct line is stroked once
// onto a transparent stamp, whose lit pixels are blended where the line
// goes: a premultiplied pixel over the ground is the stroker's own blend of
// the same coverage, and a check against the stroker at first use keeps it
// so.

// Room around a line's dashes on its stamp, so the stroker clips nothing.
constexpr int kMargin = 3;
// Stamps kept per thread: the grid's horizontal lines share one, its
// vertical ones one or a few per scroll position, a frame's solid lines
// one or two; the charts a thread paints each need their own.
constexpr size_t kMaxStamps = 32;
// Lines remembered with their stamps: a frame's grid, a few times over.
constexpr size_t kMaxPlaced = 256;

// Transparent pixels between two lit ones of a row that a run takes in
// rather than starting another: they blend to the ground unchanged, and a
// horizontal line's row becomes one run instead of one per dash.
constexpr int kRunJoin = 8;

// A row of a stamp's pixels, from its first lit one to its last with no
// longer gap between, in Stamp::pixels from first.
struct StampRun {
  int x = 0;
  int y = 0;
  int count = 0;
  size_t first = 0;
};

inline QRgb byteMul(QRgb x, uint a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return QRgb(t) | QRgb(t >> 24);
}

// Premultiplied source over: the raster engine's blend, to the bit. A
// transparent source leaves the ground as it is, an opaque one replaces it.
inline QRgb over(QRgb source, QRgb ground) { return source + byteMul(ground, 255 - qAlpha(source)); }

struct Stamp;
using StampPtr = std::shared_ptr<Stamp>;

struct Stamp {
  QRgb rgba = 0;
  double width = 0;
  bool antialiased = false;
  Qt::PenCapStyle cap = Qt::FlatCap;
  // One segment drawn by drawLine, or dashes drawn as a path.
  bool solid = false;
  // The dashes' ends on the stamp, x then y, in path order.
  std::vector<double> points;
  // In rows from the top, left to right in a row.
  std::vector<StampRun> runs;
  std::vector<QRgb> pixels;
  // The columns the runs span, from left up to right.
  int left = 0;
  int right = 0;
  // The pixels blended over one ground colour, the one the stamp last went
  // over: a frame's grid lies mostly on its plain background.
  QRgb ground = 0;
  std::vector<QRgb> overGround;

  const QRgb* overGroundOf(QRgb colour) {
    if (overGround.size() != pixels.size() || ground != colour) {
      ground = colour;
      overGround.resize(pixels.size());
      for (size_t i = 0; i < pixels.size(); ++i) overGround[i] = over(pixels[i], colour);
    }
    return overGround.data();
  }
};

struct LineOnStamp {
  QPoint origin;
  std::vector<double> points;
  QSize size;
  bool solid = false;
};

// Mapped points relative to a whole-pixel origin; nothing when one is
// outside the device, where the stroker would clip the line.
std::optional<LineOnStamp> placeMapped(const std::vector<QPointF>& mapped, QSize device) {
  if (mapped.empty()) return std::nullopt;
  double left = 0, top = 0, right = -1, bottom = -1;
  for (size_t i = 0; i < mapped.size(); ++i) {
    const QPointF point = mapped[i];
    if (!(point.x() >= 0 && point.y() >= 0 && point.x() <= device.width() - 1 && point.y() <= device.height() - 1)) {
      return std::nullopt;
    }
    left = i == 0 ? point.x() : std::min(left, point.x());
    top = i == 0 ? point.y() : std::min(top, point.y());
    right = std::max(right, point.x());
    bottom = std::max(bottom, point.y());
  }
  LineOnStamp line;
  line.origin = QPoint(int(std::floor(left)) - kMargin, int(std::floor(top)) - kMargin);
  line.size = QSize(int(std::floor(right)) - line.origin.x() + 2 * kMargin,
                    int(std::floor(bottom)) - line.origin.y() + 2 * kMargin);
  line.points.reserve(2 * mapped.size());
  for (const QPointF& point : mapped) {
    // Exact: both are whole or finer multiples of the point's own unit.
    line.points.push_back(point.x() - line.origin.x());
    line.points.push_back(point.y() - line.origin.y());
  }
  return line;
}

// A line's dashes mapped as the stroker maps them, relative to a whole
// pixel origin; nothing when the line does not sit wholly inside the
// device on whole-pixel axes, where the stroker would clip or scale it.
std::optional<LineOnStamp> placeOnStamp(const QPainterPath& path, const QTransform& transform, QSize device) {
  const auto unit = [](double v) { return v == 0 || v == 1 || v == -1; };
  if (transform.type() > QTransform::TxRotate || !unit(transform.m11()) || !unit(transform.m12()) ||
      !unit(transform.m21()) || !unit(transform.m22()) || std::abs(transform.m11()) == std::abs(transform.m12())) {
    return std::nullopt;
  }
  const int count = path.elementCount();
  std::vector<QPointF> mapped;
  mapped.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    if (!(element.isMoveTo() || element.isLineTo()) || element.isMoveTo() != (i % 2 == 0)) return std::nullopt;
    mapped.push_back(transform.map(QPointF(element.x, element.y)));
  }
  return placeMapped(mapped, device);
}

// A segment drawLine draws through a world transform that only moves it,
// mapped as the stroker maps its ends.
std::optional<LineOnStamp> placeSegment(QPointF start, QPointF end, const QTransform& world, QSize device) {
  if (world.type() > QTransform::TxTranslate) return std::nullopt;
  std::optional<LineOnStamp> line = placeMapped({world.map(start), world.map(end)}, device);
  if (line) line->solid = true;
  return line;
}

// The line stroked alone on a transparent image, kept as its rows of lit pixels.
void strokeStamp(const LineOnStamp& line, const QPen& pen, bool antialiased, Stamp& stamp) {
  QImage image(line.size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainterPath path;
  for (size_t i = 0; i + 1 < line.points.size(); i += 2) {
    const QPointF point(line.points[i], line.points[i + 1]);
    if (i % 4 == 0) {
      path.moveTo(point);
    } else {
      path.lineTo(point);
    }
  }
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (line.solid) {
      painter.drawLine(QPointF(line.points[0], line.points[1]), QPointF(line.points[2], line.points[3]));
    } else {
      painter.drawPath(path);
    }
  }
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (row[x] == 0) continue;
      StampRun* run = stamp.runs.empty() ? nullptr : &stamp.runs.back();
      if (run && run->y == y && x - (run->x + run->count) <= kRunJoin) {
        for (int gap = run->x + run->count; gap < x; ++gap) stamp.pixels.push_back(0);
        run->count = x - run->x;
      } else {
        stamp.runs.push_back({x, y, 0, stamp.pixels.size()});
        run = &stamp.runs.back();
      }
      ++run->count;
      stamp.pixels.push_back(row[x]);
    }
  }
  for (size_t i = 0; i < stamp.runs.size(); ++i) {
    const StampRun& run = stamp.runs[i];
    stamp.left = i == 0 ? run.x : std::min(stamp.left, run.x);
    stamp.right = std::max(stamp.right, run.x + run.count);
  }
}

// over() of a run of a stamp's pixels. Where the ground is the one the
// stamp's pixels were last blended over, the result is that blend's.
inline void blendRun(QRgb* target, const QRgb* source, const QRgb* overGround, QRgb ground, int count) {
  for (int i = 0; i < count; ++i) {
    const QRgb pixel = target[i];
    target[i] = pixel == ground ? overGround[i] : over(source[i], pixel);
  }
}

// A stamp to blend at a whole-pixel origin.
struct StampAt {
  QPoint origin;
  StampPtr stamp;
};

// Blends stamps that share no pixel. A vertical line's runs are a pixel or
// two a row, a stride apart: blended line by line, every run waits on
// memory. Lines of one stamp at one height (a direction's grid lines at one
// scroll) go down the image together instead, each row's runs of all of
// them before the next row, through the image as it lies in memory. Stamps
// that share no pixel come out the same in any order.
void blendRowByRow(QImage& target, std::vector<StampAt>& stamps) {
  const int width = target.width();
  const int height = target.height();
  uchar* bits = target.bits();
  const qsizetype stride = target.bytesPerLine();
  std::sort(stamps.begin(), stamps.end(), [](const StampAt& a, const StampAt& b) {
    return std::tuple(a.stamp.get(), a.origin.y(), a.origin.x()) <
           std::tuple(b.stamp.get(), b.origin.y(), b.origin.x());
  });
  std::vector<int> lefts;
  lefts.reserve(stamps.size());
  for (size_t first = 0; first < stamps.size();) {
    Stamp& stamp = *stamps[first].stamp;
    const int top = stamps[first].origin.y();
    lefts.clear();
    size_t end = first;
    for (; end < stamps.size() && stamps[end].stamp.get() == &stamp && stamps[end].origin.y() == top; ++end) {
      lefts.push_back(stamps[end].origin.x());
    }
    first = end;
    // A line in a transparent pen lights nothing.
    if (stamp.runs.empty()) continue;
    // Sorted by x: the group's first and last stamps are its outermost.
    const bool inside = lefts.front() + stamp.left >= 0 && lefts.back() + stamp.right <= width;
    const StampRun& start = stamp.runs.front();
    const int groundX = std::clamp(lefts.front() + start.x, 0, width - 1);
    const int groundY = std::clamp(top + start.y, 0, height - 1);
    const QRgb ground = reinterpret_cast<const QRgb*>(bits + stride * groundY)[groundX];
    const QRgb* overGround = stamp.overGroundOf(ground);
    for (const StampRun& run : stamp.runs) {
      const int y = top + run.y;
      if (y < 0 || y >= height) continue;
      QRgb* row = reinterpret_cast<QRgb*>(bits + stride * y);
      const QRgb* source = stamp.pixels.data() + run.first;
      const QRgb* blended = overGround + run.first;
      for (const int left : lefts) {
        const int x = left + run.x;
        if (inside) {
          blendRun(row + x, source, blended, ground, run.count);
        } else {
          const int from = std::max(0, -x);
          const int to = std::min(run.count, width - x);
          if (to > from) blendRun(row + x + from, source + from, blended + from, ground, to - from);
        }
      }
    }
  }
}

// Stamps a painter's dashed grid lines while the painter paints straight
// onto a premultiplied image, unclipped, opaque, over; anything else is
// left to DashedLine.
class GridStamper {
 public:
  enum class Lines { dashed, solid };

  GridStamper(QPainter& painter, const QPen& pen, Lines lines = Lines::dashed) : pen_(pen) {
    QImage* image = painter.isActive() && painter.device() && painter.device()->devType() == QInternal::Image
                        ? static_cast<QImage*>(painter.device())
                        : nullptr;
    // A shared image would copy its pixels on the first write.
    if (!image || !image->isDetached() || image->format() != QImage::Format_ARGB32_Premultiplied ||
        painter.paintEngine()->type() != QPaintEngine::Raster || painter.hasClipping() ||
        painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern) {
      return;
    }
    target_ = image;
    device_ = image->size();
    antialiased_ = painter.testRenderHint(QPainter::Antialiasing);
    painter.save();
    painter.resetTransform();
    const bool deviceAligned = painter.deviceTransform().type() == QTransform::TxNone;
    painter.restore();
    // Without a window or viewport, a line's device transform is the world
    // transform turned as DashedLine::drawPath turns the painter's.
    world_ = painter.worldTransform();
    enabled_ = deviceAligned && !painter.viewTransformEnabled() && stampsMatchStroker(pen, antialiased_, lines);
  }

  // False when the line is to be drawn by DashedLine; otherwise its stamp
  // is blended by the next flush(). Lines added between two flushes must
  // share no pixel, as one direction's grid lines do.
  bool add(QPointF start, double degrees, const QPainterPath& path) {
    if (!enabled_) return false;
    // The steps QPainter::translate and rotate take on the world transform.
    QTransform transform = world_;
    transform.translate(start.x(), start.y());
    transform.rotate(degrees);
    if (calibrating_) {
      const std::optional<LineOnStamp> line = placeOnStamp(path, transform, device_);
      if (!line) return false;
      pending_.push_back({line->origin, stampFor(*line)});
      return true;
    }
    // The same path under the same transform maps to the same points: a
    // line seen before skips mapping them.
    const Placed key{&path, {transform.m11(), transform.m12(), transform.m21(), transform.m22(), transform.dx(),
                             transform.dy()},
                     device_, pen_.color().rgba(), pen_.widthF(), antialiased_, QPoint(), nullptr};
    Placed& line = placed(key, path, transform);
    if (!line.stamp) return false;
    pending_.push_back({line.origin, line.stamp});
    return true;
  }

  // False when the segment is to be drawn by drawLine; otherwise as add().
  bool addSegment(QPointF start, QPointF end) {
    if (!enabled_) return false;
    const std::optional<LineOnStamp> line = placeSegment(start, end, world_, device_);
    if (!line) return false;
    pending_.push_back({line->origin, stampFor(*line)});
    return true;
  }

  void flush() {
    if (pending_.empty()) return;
    blendRowByRow(*target_, pending_);
    pending_.clear();
  }

  // Whether stamps blend to the stroker's pixels for this pen, found once
  // per pen by drawing lines at several sub-pixel places both ways over a
  // varied background.
  static bool stampsMatchStroker(const QPen& pen, bool antialiased, Lines lines) {
    struct Verdict {
      QRgb rgba;
      double width;
      bool antialiased;
      Qt::PenCapStyle cap;
      Lines lines;
      bool match;
    };
    thread_local std::vector<Verdict> verdicts;
    const QRgb rgba = pen.color().rgba();
    for (const Verdict& v : verdicts) {
      if (v.rgba == rgba && v.width == pen.widthF() && v.antialiased == antialiased && v.cap == pen.capStyle() &&
          v.lines == lines) {
        return v.match;
      }
    }
    QImage stroked(96, 96, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(7);
    for (int y = 0; y < stroked.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(stroked.scanLine(y));
      for (int x = 0; x < stroked.width(); ++x) row[x] = random() | 0xFF000000u;
    }
    QImage stamped = stroked.copy();
    const auto paintBoth = [&](const auto& paint) {
      for (QImage* image : {&stroked, &stamped}) {
        QPainter painter(image);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        paint(painter, *image, image == &stamped);
      }
    };
    // Paths of their own: the lines' shared paths stay those of the lengths that really occur.
    bool stampedAll = true;
    paintBoth([&](QPainter& painter, QImage& image, bool stamp) {
      GridStamper stamper(painter, pen, image, Calibrating{});
      for (const double at : {5.0, 17.25, 29.3, 41.5, 53.77, 66.125, 80.9}) {
        for (const auto& [start, end] : {std::pair{QPointF(3, at), QPointF(90.6, at)},
                                         std::pair{QPointF(at, 2.5), QPointF(at, 93)}}) {
          if (lines == Lines::solid) {
            if (!stamp) {
              painter.setPen(pen);
              painter.drawLine(start, end);
            } else if (stamper.addSegment(start, end)) {
              stamper.flush();
            } else {
              stampedAll = false;
            }
            continue;
          }
          const std::optional<DashedLine::Placement> placement =
              DashedLine::placementOf(start, end, DashedLine::kDefaultDash, DashedLine::kDefaultGap);
          const QPainterPath path =
              DashedLine::build(placement->length, DashedLine::kDefaultDash, DashedLine::kDefaultGap);
          if (!stamp) {
            DashedLine::drawPath(painter, start, placement->degrees, path, pen);
          } else if (stamper.add(start, placement->degrees, path)) {
            // In the order the stroker drew them: these lines cross.
            stamper.flush();
          } else {
            stampedAll = false;
          }
        }
      }
    });
    const bool match = stampedAll && stroked == stamped;
    verdicts.push_back({rgba, pen.widthF(), antialiased, pen.capStyle(), lines, match});
    return match;
  }

 private:
  struct Calibrating {};
  GridStamper(QPainter& painter, const QPen& pen, QImage& target, Calibrating)
      : pen_(pen),
        world_(painter.worldTransform()),
        target_(&target),
        device_(target.size()),
        antialiased_(painter.testRenderHint(QPainter::Antialiasing)),
        enabled_(true),
        calibrating_(true) {}

  StampPtr stampFor(const LineOnStamp& line) {
    thread_local std::vector<StampPtr> stamps;
    const QRgb rgba = pen_.color().rgba();
    const auto found = std::find_if(stamps.begin(), stamps.end(), [&](const StampPtr& s) {
      return s->rgba == rgba && s->width == pen_.widthF() && s->antialiased == antialiased_ &&
             s->cap == pen_.capStyle() && s->solid == line.solid && s->points == line.points;
    });
    if (found != stamps.end()) {
      std::rotate(stamps.begin(), found, found + 1);
      return stamps.front();
    }
    if (stamps.size() == kMaxStamps) stamps.pop_back();
    auto stamp = std::make_shared<Stamp>();
    stamp->rgba = rgba;
    stamp->width = pen_.widthF();
    stamp->antialiased = antialiased_;
    stamp->cap = pen_.capStyle();
    stamp->solid = line.solid;
    stamp->points = line.points;
    strokeStamp(line, pen_, antialiased_, *stamp);
    stamps.insert(stamps.begin(), std::move(stamp));
    return stamps.front();
  }

  // A line already placed: its path and transform, the device and pen,
  // and where its stamp went (none when the line is left to DashedLine).
  struct Placed {
    const QPainterPath* path = nullptr;
    std::array<double, 6> transform{};
    QSize device;
    QRgb rgba = 0;
    double width = 0;
    bool antialiased = false;
    QPoint origin;
    StampPtr stamp;
    quint64 used = 0;
    bool operator==(const Placed& other) const {
      return path == other.path && transform == other.transform && device == other.device && rgba == other.rgba &&
             width == other.width && antialiased == other.antialiased;
    }
  };

  // The line of the key, placed when first seen. A frame asks for its lines
  // in the order the last one did, so the search starts after the last
  // line found; the line used longest ago makes room.
  Placed& placed(const Placed& key, const QPainterPath& path, const QTransform& transform) {
    struct Lines {
      std::vector<Placed> lines;
      size_t next = 0;
      quint64 uses = 0;
    };
    thread_local Lines known;
    std::vector<Placed>& lines = known.lines;
    const size_t count = lines.size();
    for (size_t k = 0; k < count; ++k) {
      const size_t i = (known.next + k) % count;
      if (lines[i] == key) {
        lines[i].used = ++known.uses;
        known.next = i + 1;
        return lines[i];
      }
    }
    size_t slot = count;
    if (count == kMaxPlaced) {
      slot = size_t(std::min_element(lines.begin(), lines.end(),
                                     [](const Placed& a, const Placed& b) { return a.used < b.used; }) -
                    lines.begin());
      lines[slot] = key;
    } else {
      lines.push_back(key);
    }
    Placed& fresh = lines[slot];
    if (const std::optional<LineOnStamp> line = placeOnStamp(path, transform, device_)) {
      fresh.origin = line->origin;
      fresh.stamp = stampFor(*line);
    }
    fresh.used = ++known.uses;
    known.next = slot + 1;
    return fresh;
  }

  const QPen& pen_;
  QTransform world_;
  QImage* target_ = nullptr;
  QSize device_;
  bool antialiased_ = false;
  bool enabled_ = false;
  // The check's paths are its own: its lines are not remembered.
  bool calibrating_ = false;
  std::vector<StampAt> pending_;
};

}  // namespace

std::vector<double> ChartGrid::horizontalLines(double paneBottom) {
  std::vector<double> ys;
  for (double y = kSpacing; y < paneBottom && static_cast<int>(ys.size()) < kMaxLines; y += kSpacing) ys.push_back(y);
  return ys;
}

std::vector<double> ChartGrid::verticalLines(double plotWidth, double scrollOffset, double candleWidth) {
  std::vector<double> xs;
  double r = std::fmod(scrollOffset * candleWidth, kSpacing);
  if (!std::isfinite(r)) return xs;
  if (r < 0) r += kSpacing;
  for (double x = r == 0 ? 0 : kSpacing - r; x < plotWidth && static_cast<int>(xs.size()) < kMaxLines; x += kSpacing) {
    xs.push_back(x);
  }
  return xs;
}

void ChartGrid::paintLines(QPainter& painter, const QPen& pen, std::span<const QLineF> lines) {
  painter.setPen(pen);
  GridStamper stamper(painter, pen, GridStamper::Lines::solid);
  for (const QLineF& line : lines) {
    // One at a time, in order: these lines may cross or touch.
    if (stamper.addSegment(line.p1(), line.p2())) {
      stamper.flush();
    } else {
      painter.drawLine(line);
    }
  }
}

void ChartGrid::paint(QPainter& painter, QColor color, double plotLeft, double plotWidth, double paneBottom,
                      double scrollOffset, double candleWidth) {
  const QPen pen = chartPen(color, kLineWidth);
  GridStamper stamper(painter, pen);
  const auto line = [&](QPointF start, QPointF end) {
    const std::optional<DashedLine::Placement> placement =
        DashedLine::placementOf(start, end, DashedLine::kDefaultDash, DashedLine::kDefaultGap);
    if (!placement) return;
    const QPainterPath& path = DashedLine::pathFor(placement->length, DashedLine::kDefaultDash, DashedLine::kDefaultGap);
    if (!stamper.add(start, placement->degrees, path))
      DashedLine::drawPath(painter, start, placement->degrees, path, pen);
  };
  // Lines of one direction, 50 px apart, share no pixel; the vertical ones
  // cross the horizontal ones and go over them.
  for (const double y : horizontalLines(paneBottom)) line(QPointF(plotLeft, y), QPointF(plotLeft + plotWidth, y));
  stamper.flush();
  for (const double x : verticalLines(plotWidth, scrollOffset, candleWidth)) {
    line(QPointF(plotLeft + x, 0), QPointF(plotLeft + x, paneBottom));
  }
  stamper.flush();
}

}  // namespace kw
