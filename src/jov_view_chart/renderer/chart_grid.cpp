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
// vertical ones one or a few per scroll position.
constexpr size_t kMaxStamps = 12;
// Lines remembered with their stamps: a frame's grid, a few times over.
constexpr size_t kMaxPlaced = 256;

// A row of lit pixels of a stamp, its pixels in Stamp::pixels from first.
struct StampRun {
  int x = 0;
  int y = 0;
  int count = 0;
  size_t first = 0;
};

struct Stamp;
using StampPtr = std::shared_ptr<const Stamp>;

struct Stamp {
  QRgb rgba = 0;
  double width = 0;
  bool antialiased = false;
  // The dashes' ends on the stamp, x then y, in path order.
  std::vector<double> points;
  std::vector<StampRun> runs;
  std::vector<QRgb> pixels;
};

struct LineOnStamp {
  QPoint origin;
  std::vector<double> points;
  QSize size;
};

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
  double left = 0, top = 0, right = -1, bottom = -1;
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    if (!(element.isMoveTo() || element.isLineTo()) || element.isMoveTo() != (i % 2 == 0)) return std::nullopt;
    const QPointF point = transform.map(QPointF(element.x, element.y));
    if (!(point.x() >= 0 && point.y() >= 0 && point.x() <= device.width() - 1 && point.y() <= device.height() - 1)) {
      return std::nullopt;
    }
    left = i == 0 ? point.x() : std::min(left, point.x());
    top = i == 0 ? point.y() : std::min(top, point.y());
    right = std::max(right, point.x());
    bottom = std::max(bottom, point.y());
    mapped.push_back(point);
  }
  if (mapped.empty()) return std::nullopt;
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

// The line stroked alone on a transparent image, kept as its lit pixels.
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
    painter.drawPath(path);
  }
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (row[x] == 0) continue;
      if (stamp.runs.empty() || stamp.runs.back().y != y || stamp.runs.back().x + stamp.runs.back().count != x) {
        stamp.runs.push_back({x, y, 0, stamp.pixels.size()});
      }
      ++stamp.runs.back().count;
      stamp.pixels.push_back(row[x]);
    }
  }
}

// Premultiplied source over: the raster engine's blend, to the bit.
inline QRgb byteMul(QRgb x, uint a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return QRgb(t) | QRgb(t >> 24);
}

void blendStamp(QImage& target, QPoint origin, const Stamp& stamp) {
  const int width = target.width();
  const int height = target.height();
  uchar* bits = target.bits();
  const qsizetype stride = target.bytesPerLine();
  const auto rowOf = [&](const StampRun& run) {
    return reinterpret_cast<QRgb*>(bits + stride * (origin.y() + run.y)) + origin.x() + run.x;
  };
  // A vertical line's runs are a pixel or two a row: the rows ahead are
  // asked for early, or every run waits on memory.
  constexpr size_t kAhead = 16;
  const size_t count = stamp.runs.size();
  for (size_t r = 0; r < count; ++r) {
    const StampRun& run = stamp.runs[r];
    if (r + kAhead < count) {
      const StampRun& ahead = stamp.runs[r + kAhead];
      const int y = origin.y() + ahead.y;
      if (y >= 0 && y < height) __builtin_prefetch(bits + stride * y + 4 * qsizetype(std::max(0, origin.x() + ahead.x)), 1);
    }
    const int y = origin.y() + run.y;
    if (y < 0 || y >= height) continue;
    const int x0 = origin.x() + run.x;
    const int from = std::max(0, -x0);
    const int to = std::min(run.count, width - x0);
    QRgb* row = rowOf(run);
    const QRgb* source = stamp.pixels.data() + run.first;
    for (int i = from; i < to; ++i) {
      const QRgb s = source[i];
      row[i] = qAlpha(s) == 255 ? s : s + byteMul(row[i], 255 - qAlpha(s));
    }
  }
}

// Stamps a painter's dashed grid lines while the painter paints straight
// onto a premultiplied image, unclipped, opaque, over; anything else is
// left to DashedLine.
class GridStamper {
 public:
  GridStamper(QPainter& painter, const QPen& pen) : painter_(painter), pen_(pen) {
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
    enabled_ = deviceAligned && stampsMatchStroker(pen, antialiased_);
  }

  // False when the line is to be drawn by DashedLine.
  bool draw(QPointF start, double degrees, const QPainterPath& path) {
    if (!enabled_) return false;
    // The transform DashedLine::drawPath paints the path under.
    painter_.save();
    painter_.translate(start);
    painter_.rotate(degrees);
    const QTransform transform = painter_.deviceTransform();
    painter_.restore();
    if (calibrating_) {
      const std::optional<LineOnStamp> line = placeOnStamp(path, transform, device_);
      if (!line) return false;
      blendStamp(*target_, line->origin, *stampFor(*line));
      return true;
    }
    // The same path under the same transform maps to the same points: a
    // line seen before skips mapping them.
    const Placed key{&path, {transform.m11(), transform.m12(), transform.m21(), transform.m22(), transform.dx(),
                             transform.dy()},
                     device_, pen_.color().rgba(), pen_.widthF(), antialiased_, QPoint(), nullptr};
    thread_local std::vector<Placed> placed;
    auto found = std::find(placed.begin(), placed.end(), key);
    if (found == placed.end()) {
      const std::optional<LineOnStamp> line = placeOnStamp(path, transform, device_);
      if (placed.size() == kMaxPlaced) placed.pop_back();
      Placed fresh = key;
      if (line) {
        fresh.origin = line->origin;
        fresh.stamp = stampFor(*line);
      }
      placed.insert(placed.begin(), std::move(fresh));
      found = placed.begin();
    } else if (found - placed.begin() > 0) {
      std::rotate(placed.begin(), found, found + 1);
      found = placed.begin();
    }
    if (!found->stamp) return false;
    blendStamp(*target_, found->origin, *found->stamp);
    return true;
  }

  // Whether stamps blend to the stroker's pixels for this pen, found once
  // per pen by drawing lines at several sub-pixel places both ways over a
  // varied background.
  static bool stampsMatchStroker(const QPen& pen, bool antialiased) {
    struct Verdict {
      QRgb rgba;
      double width;
      bool antialiased;
      bool match;
    };
    thread_local std::vector<Verdict> verdicts;
    const QRgb rgba = pen.color().rgba();
    for (const Verdict& v : verdicts) {
      if (v.rgba == rgba && v.width == pen.widthF() && v.antialiased == antialiased) return v.match;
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
          const std::optional<DashedLine::Placement> placement =
              DashedLine::placementOf(start, end, DashedLine::kDefaultDash, DashedLine::kDefaultGap);
          const QPainterPath path =
              DashedLine::build(placement->length, DashedLine::kDefaultDash, DashedLine::kDefaultGap);
          if (!stamp) {
            DashedLine::drawPath(painter, start, placement->degrees, path, pen);
          } else if (!stamper.draw(start, placement->degrees, path)) {
            stampedAll = false;
          }
        }
      }
    });
    const bool match = stampedAll && stroked == stamped;
    verdicts.push_back({rgba, pen.widthF(), antialiased, match});
    return match;
  }

 private:
  struct Calibrating {};
  GridStamper(QPainter& painter, const QPen& pen, QImage& target, Calibrating)
      : painter_(painter), pen_(pen), target_(&target), device_(target.size()),
        antialiased_(painter.testRenderHint(QPainter::Antialiasing)), enabled_(true), calibrating_(true) {}

  StampPtr stampFor(const LineOnStamp& line) {
    thread_local std::vector<StampPtr> stamps;
    const QRgb rgba = pen_.color().rgba();
    const auto found = std::find_if(stamps.begin(), stamps.end(), [&](const StampPtr& s) {
      return s->rgba == rgba && s->width == pen_.widthF() && s->antialiased == antialiased_ && s->points == line.points;
    });
    if (found != stamps.end()) {
      std::rotate(stamps.begin(), found, found + 1);
      return stamps.front();
    }
    if (stamps.size() == kMaxStamps) stamps.pop_back();
    auto stamp = std::make_shared<Stamp>(Stamp{rgba, pen_.widthF(), antialiased_, line.points, {}, {}});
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
    bool operator==(const Placed& other) const {
      return path == other.path && transform == other.transform && device == other.device && rgba == other.rgba &&
             width == other.width && antialiased == other.antialiased;
    }
  };

  QPainter& painter_;
  const QPen& pen_;
  QImage* target_ = nullptr;
  QSize device_;
  bool antialiased_ = false;
  bool enabled_ = false;
  // The check's paths are its own: its lines are not remembered.
  bool calibrating_ = false;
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

void ChartGrid::paint(QPainter& painter, QColor color, double plotLeft, double plotWidth, double paneBottom,
                      double scrollOffset, double candleWidth) {
  const QPen pen = chartPen(color, kLineWidth);
  GridStamper stamper(painter, pen);
  const auto line = [&](QPointF start, QPointF end) {
    const std::optional<DashedLine::Placement> placement =
        DashedLine::placementOf(start, end, DashedLine::kDefaultDash, DashedLine::kDefaultGap);
    if (!placement) return;
    const QPainterPath& path = DashedLine::pathFor(placement->length, DashedLine::kDefaultDash, DashedLine::kDefaultGap);
    if (!stamper.draw(start, placement->degrees, path)) DashedLine::drawPath(painter, start, placement->degrees, path, pen);
  };
  for (const double y : horizontalLines(paneBottom)) line(QPointF(plotLeft, y), QPointF(plotLeft + plotWidth, y));
  for (const double x : verticalLines(plotWidth, scrollOffset, candleWidth)) {
    line(QPointF(plotLeft + x, 0), QPointF(plotLeft + x, paneBottom));
  }
}

}  // namespace kw
