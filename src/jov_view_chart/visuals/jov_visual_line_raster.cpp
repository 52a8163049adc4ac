#include "jov_view_chart/visuals/jov_visual_line_raster.h"

#include "jov_view_chart/visuals/jov_visual_clip.h"
#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KW_LINE_FOUR_LANES 1
#endif

namespace kw {
namespace {

// Rows of the clip rasterised together: a band's coverage is gathered from
// all its segments first, then blended, each pixel once.
constexpr int kBandRows = 32;

// Without branches where SSE2 allows (maxsd and minsd pick just as the
// comparisons do, NaN included): whether a pixel of a row lies past the
// segment's end or beyond the line's reach changes from pixel to pixel, and
// jumps on it are mispredicted.
inline double positive(double v) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(v), _mm_setzero_pd()));
#else
  return v > 0.0 ? v : 0.0;
#endif
}
inline double atMost(double v, double most) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(v), _mm_set_sd(most)));
#else
  return v < most ? v : most;
#endif
}

// Level segments in a chain of fewer are drawn as they are.
constexpr size_t kChainSegments = 3;

// Each of `count` coverages raised to at least `value`.
inline void coverAtLeast(std::uint8_t* coverage, int count, std::uint8_t value) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i least = _mm_set1_epi8(char(value));
  for (; x + 16 <= count; x += 16) {
    auto* at = reinterpret_cast<__m128i*>(coverage + x);
    _mm_storeu_si128(at, _mm_max_epu8(_mm_loadu_si128(at), least));
  }
#endif
  for (; x < count; ++x) coverage[x] = std::max(coverage[x], value);
}

// Strokes take four lanes where the processor has them, unless a test asks
// for two.
bool twoLanesForTests = false;

}  // namespace

bool JovVisualLineRaster::fourLanes() { return !twoLanesForTests && JovVisualPixels::hasAvx2(); }

void JovVisualLineRaster::setFourLanesForTests(bool four) { twoLanesForTests = !four; }

// A pixel's coverage is the part of it within the reach of the line (half
// its width and half a pixel): reach − distance, from 0 to 1. The table
// takes it at the middle of each step of the squared distance up to the
// reach; its last entry is past the reach. The tables of the last few
// widths are kept, as a chart's lines are of a few widths drawn in turn
// every frame; each raster keeps a copy.
const JovVisualLineRaster::CoverageTable& JovVisualLineRaster::coverageTable(double reach) {
  thread_local std::array<CoverageTable, kKeptTables> tables;
  thread_local size_t next = 0;
  for (const CoverageTable& kept : tables) {
    if (kept.reach == reach) return kept;
  }
  CoverageTable& table = tables[next];
  next = (next + 1) % kKeptTables;
  table.reach = reach;
  table.stepsPerSquare = kCoverageSteps / (reach * reach);
  for (int step = 0; step < kCoverageSteps; ++step) {
    const double covered = std::clamp(reach - std::sqrt((step + 0.5) / table.stepsPerSquare), 0.0, 1.0);
    table.bySquare[size_t(step)] = std::uint8_t(covered * 255.0 + 0.5);
  }
  table.bySquare[kCoverageSteps] = 0;
  return table;
}

JovVisualLineRaster& JovVisualLineRaster::shared() {
  thread_local JovVisualLineRaster raster;
  return raster;
}

void JovVisualLineRaster::reset(QPainter& canvas, double width) {
  image_ = nullptr;
  const std::optional<JovVisualPixels> pixels = JovVisualPixels::of(canvas);
  if (!pixels) return;
  const double deviceWidth = width * pixels->scale;
  if (!std::isfinite(deviceWidth) || deviceWidth < 1.0) return;
  image_ = pixels->image;
  toDevice_ = pixels->toDevice;
  clip_ = pixels->clip;
  radius_ = deviceWidth / 2.0;
  table_ = coverageTable(radius_ + 0.5);
}

void JovVisualLineRaster::stroke(std::span<const QPointF> points, const QColor& color) {
  if (!image_ || points.size() < 2 || clip_.isEmpty() || color.alpha() == 0) return;
  const double reach = radius_ + 0.5;
  // Cut far enough out that no cut end's cap shows.
  const QRectF area = QRectF(clip_).adjusted(-reach - 2, -reach - 2, reach + 2, reach + 2);
  segments_.clear();
  device_.resize(points.size());
  std::transform(points.begin(), points.end(), device_.begin(), [&](QPointF p) { return toDevice_.map(p); });
  const auto inside = [&](QPointF p) {
    return p.x() >= area.left() && p.x() <= area.right() && p.y() >= area.top() && p.y() <= area.bottom();
  };
  // A chain of level segments of the stroke, each starting where the one
  // before it ended (a plot that holds its value). Every pixel centre
  // between the chain's ends lies along one of them, where its distance to
  // that one is its distance from their row, exactly as computed per pixel,
  // and to the others no less: its coverage is its row's. Such pixels take
  // it from one level run; a segment whose pixels all lie between the ends
  // is dropped, and those near the ends (the caps) are kept as they are.
  struct Chain {
    bool open = false;
    size_t first = 0;  // its first segment's place in segments_
    QPointF end;
    double low = 0, high = 0;  // its ends' columns
  } chain;
  const auto closeChain = [&] {
    chain.open = false;
    if (segments_.size() - chain.first < kChainSegments) return;
    Segment run = segments_[chain.first];  // the rows of each of them
    run.halfRow = -1.0;
    run.left = chain.low;
    run.right = chain.high;
    segments_.erase(std::remove_if(segments_.begin() + std::ptrdiff_t(chain.first), segments_.end(),
                                   [&](const Segment& s) { return s.left >= chain.low && s.right <= chain.high; }),
                    segments_.end());
    segments_.push_back(run);
  };
  for (size_t i = 1; i < device_.size(); ++i) {
    // A segment within the cut area is its own cut (the comparisons fail
    // for points that are not finite); only the others are clipped.
    QPointF from = device_[i - 1];
    QPointF to = device_[i];
    if (!inside(from) || !inside(to)) {
      const std::optional<JovVisualClip::Segment> cut = JovVisualClip::segment(from, to, area);
      if (!cut) {
        if (chain.open) closeChain();
        continue;
      }
      from = cut->from;
      to = cut->to;
    }
    Segment segment;
    segment.x0 = from.x();
    segment.y0 = from.y();
    const double dx = to.x() - segment.x0;
    const double dy = to.y() - segment.y0;
    segment.length = std::sqrt(dx * dx + dy * dy);  // both ends lie inside the cut area
    if (segment.length > 0.0) {
      segment.ux = dx / segment.length;
      segment.uy = dy / segment.length;
    }
    if (segment.uy != 0.0) {
      segment.xPerRow = dx / dy;
      segment.halfRow = reach / std::abs(segment.uy);
    }
    segment.left = std::min(segment.x0, segment.x0 + dx) - reach;
    segment.right = std::max(segment.x0, segment.x0 + dx) + reach;
    // Rows whose pixel centres lie within reach of the segment.
    segment.rowFrom = std::max(clip_.top(), int(std::ceil(std::min(segment.y0, segment.y0 + dy) - reach - 0.5)));
    segment.rowTo = std::min(clip_.bottom(), int(std::floor(std::max(segment.y0, segment.y0 + dy) + reach - 0.5)));
    if (segment.rowFrom > segment.rowTo) {
      if (chain.open) closeChain();
      continue;
    }
    // Exactly level, and from exactly where the chain ended.
    const bool level = dy == 0.0 && segment.length > 0.0;
    if (level && chain.open && from.x() == chain.end.x() && from.y() == chain.end.y()) {
      chain.low = std::min(chain.low, to.x());
      chain.high = std::max(chain.high, to.x());
      chain.end = to;
    } else {
      if (chain.open) closeChain();
      if (level) chain = Chain{true, segments_.size(), to, std::min(from.x(), to.x()), std::max(from.x(), to.x())};
    }
    segments_.push_back(segment);
  }
  if (chain.open) closeChain();
  if (segments_.empty()) return;

  // The segments of each band, in stroke order.
  const int bands = (clip_.height() + kBandRows - 1) / kBandRows;
  bandStarts_.assign(size_t(bands) + 1, 0);
  for (const Segment& s : segments_) {
    for (int band = (s.rowFrom - clip_.top()) / kBandRows; band <= (s.rowTo - clip_.top()) / kBandRows; ++band) {
      ++bandStarts_[size_t(band) + 1];
    }
  }
  for (int band = 0; band < bands; ++band) bandStarts_[size_t(band) + 1] += bandStarts_[size_t(band)];
  banded_.resize(size_t(bandStarts_.back()));
  bandNext_.assign(bandStarts_.begin(), bandStarts_.end() - 1);
  for (const Segment& s : segments_) {
    for (int band = (s.rowFrom - clip_.top()) / kBandRows; band <= (s.rowTo - clip_.top()) / kBandRows; ++band) {
      banded_[size_t(bandNext_[size_t(band)]++)] = s;
    }
  }

  if (const size_t size = size_t(clip_.width()) * kBandRows + 3; mask_.size() != size) mask_.assign(size, 0);
  premultiplied_ = qPremultiply(color.rgba());
  for (int band = 0; band < bands; ++band) {
    const int first = bandStarts_[size_t(band)];
    const int last = bandStarts_[size_t(band) + 1];
    if (first == last) continue;
    const int top = clip_.top() + band * kBandRows;
    strokeBand(top, std::min(top + kBandRows - 1, clip_.bottom()),
               std::span<const Segment>(banded_.data() + first, size_t(last - first)));
  }
}

// The pixels of a segment's rows (not a level run's), each covered by its
// squared distance to it; what every row takes of the segment is read once
// for them all. Without branches: which side of the segment a pixel lies
// on changes from one pixel to the next.
struct JovVisualLineRaster::TwoLanes {
  TwoLanes(const Segment& segment, const CoverageTable& coverage)
      : s(segment),
        table(coverage)
#if defined(__SSE2__)
        ,
        x0(_mm_set1_pd(s.x0)),
        ux(_mm_set1_pd(s.ux)),
        uy(_mm_set1_pd(s.uy)),
        length(_mm_set1_pd(s.length)),
        stepsPerSquare(_mm_set1_pd(table.stepsPerSquare))
#endif
  {
  }

  // The pixels `from`..`to` of the row whose centres lie `py` below the
  // segment's start; `coverage` is pixel `from`'s.
  void cover(std::uint8_t* coverage, int from, int to, double py) const {
    // The row's parts of the distances along and across the segment.
    const double pyAlong = py * s.uy;
    const double pyAcross = py * s.ux;
    const auto cover = [&](int x, std::uint32_t step) {
      std::uint8_t& covered = coverage[x - from];
      const std::uint8_t value = table.bySquare[step];
      covered = value > covered ? value : covered;
    };
    int x = from;
#if defined(__SSE2__)
    // Two pixels a turn, each by the same arithmetic as one alone.
    const __m128d zero = _mm_setzero_pd();
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d alongFromRow = _mm_set1_pd(pyAlong);
    const __m128d acrossFromRow = _mm_set1_pd(pyAcross);
    const __m128d most = _mm_set1_pd(double(kCoverageSteps));
    const __m128d sign = _mm_set1_pd(-0.0);
    // The pixels' centres, whole columns and a half: exact as they step on
    // by two.
    __m128d centres = _mm_setr_pd(double(from) + 0.5, double(from) + 1.5);
    for (; x < to; x += 2, centres = _mm_add_pd(centres, two)) {
      const __m128d p = _mm_sub_pd(centres, x0);
      const __m128d along = _mm_add_pd(_mm_mul_pd(p, ux), alongFromRow);
      const __m128d across = _mm_sub_pd(_mm_mul_pd(p, uy), acrossFromRow);
      // Of the parts before the start and past the end at most one is above
      // 0 (the length is not negative), so the larger, if above 0, is their
      // sum; a NaN part gives what it gives in the sum, as maxpd takes its
      // second operand where either is NaN.
      const __m128d beyond = _mm_max_pd(_mm_max_pd(_mm_sub_pd(along, length), _mm_xor_pd(along, sign)), zero);
      const __m128d squared = _mm_add_pd(_mm_mul_pd(beyond, beyond), _mm_mul_pd(across, across));
      const __m128i steps = _mm_cvttpd_epi32(_mm_min_pd(_mm_mul_pd(squared, stepsPerSquare), most));
      cover(x, std::uint32_t(_mm_cvtsi128_si32(steps)));
      cover(x + 1, std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(steps, 4))));
    }
#endif
    for (; x <= to; ++x) {
      const double p = (double(x) + 0.5) - s.x0;
      const double along = p * s.ux + pyAlong;
      const double across = p * s.uy - pyAcross;
      const double beyond = positive(-along) + positive(along - s.length);
      const double squared = beyond * beyond + across * across;
      // An int conversion: the step is at most kCoverageSteps, and a
      // conversion to an unsigned 64-bit type costs a branch per pixel.
      cover(x, std::uint32_t(int(atMost(squared * table.stepsPerSquare, double(kCoverageSteps)))));
    }
  }

  const Segment& s;
  const CoverageTable& table;
#if defined(__SSE2__)
  __m128d x0, ux, uy, length, stepsPerSquare;
#endif
};

template <class Lanes>
size_t JovVisualLineRaster::coverBand(int top, int bottom, std::span<const Segment> segments) {
  const int width = clip_.width();
  const int left = clip_.left();
  const CoverageTable& table = table_;
  // Each row's last run: a segment's run that meets or touches it (the
  // segments before and after a join cover the same pixels there) widens
  // it rather than adding one, so such pixels are blended once.
  std::array<int, kBandRows> lastRun;
  lastRun.fill(-1);
#if defined(__SSE2__)
  // A row's first and last pixel centres as one pair, the first negated:
  // half a pixel in from the line's reach, no further out than the clip's
  // first and last columns, and no further in than a column past them.
  const __m128d leftSign = _mm_setr_pd(-0.0, 0.0);
  const __m128d towardCentres = _mm_setr_pd(0.5, -0.5);
  const __m128d insideClip = _mm_setr_pd(-double(left), double(clip_.right()));
  const __m128d besideClip = _mm_setr_pd(-(double(clip_.right()) + 1.0), double(left) - 1.0);
#endif
  // A segment adds at most one run to each of the band's rows: room for
  // them all is made once, and the runs are written by their count.
  const size_t most = segments.size() * size_t(bottom - top + 1);
  if (runs_.size() < most) runs_.resize(most);
  size_t runCount = 0;
  for (const Segment& s : segments) {
    const Lanes lanes(s, table);
    for (int row = std::max(top, s.rowFrom); row <= std::min(bottom, s.rowTo); ++row) {
      const double cy = row + 0.5;
      // The columns the line can reach on this row: the band of the reach
      // about the segment's centre line, within the segment's own extent;
      // of those, the pixel centres inside the clip.
#if defined(__SSE2__)
      // Both ends at once, the first one negated so that one min takes
      // either (the negation is exact, so each end is the one the scalar
      // steps below give). Each is held to a column either side of the
      // clip, where it is floored by truncation: from ceil(first), to
      // floor(last), or a row left out when from passes to.
      __m128d ends = _mm_setr_pd(-s.left, s.right);
      if (s.uy != 0.0) {
        const double centre = s.x0 + (cy - s.y0) * s.xPerRow;
        const __m128d band = _mm_add_pd(_mm_set1_pd(centre), _mm_setr_pd(-s.halfRow, s.halfRow));
        ends = _mm_min_pd(ends, _mm_xor_pd(band, leftSign));
      }
      ends = _mm_max_pd(_mm_min_pd(_mm_add_pd(ends, towardCentres), insideClip), besideClip);
      const __m128i cut = _mm_cvttpd_epi32(ends);
      const __m128i below = _mm_castpd_si128(_mm_cmplt_pd(ends, _mm_cvtepi32_pd(cut)));
      const __m128i floored = _mm_add_epi32(cut, _mm_shuffle_epi32(below, 0x08));
      const int from = -_mm_cvtsi128_si32(floored);
      const int to = _mm_cvtsi128_si32(_mm_srli_si128(floored, 4));
#else
      double lo = s.left;
      double hi = s.right;
      if (s.uy != 0.0) {
        const double centre = s.x0 + (cy - s.y0) * s.xPerRow;
        lo = std::max(lo, centre - s.halfRow);
        hi = std::min(hi, centre + s.halfRow);
      }
      // Ceil and floor by truncation: both ends are pulled into the clip's
      // range first.
      const double first = std::max(double(left) - 1.0, lo - 0.5);
      const double last = std::min(double(clip_.right()) + 1.0, hi - 0.5);
      const int from = std::max(left, int(first) + (first > int(first) ? 1 : 0));
      const int to = std::min(clip_.right(), int(last) - (last < int(last) ? 1 : 0));
#endif
      if (from > to) continue;
      std::uint8_t* line = mask_.data() + size_t(row - top) * size_t(width);
      if (s.levelRun()) {
        // Along and past each pixel's own segment by nothing, across by
        // the row's distance: the squared distance as the pixels below
        // compute it.
        const double py = cy - s.y0;
        const std::uint8_t value =
            table.bySquare[size_t(int(atMost(py * py * table.stepsPerSquare, double(kCoverageSteps))))];
        if (value == 0) continue;
        coverAtLeast(line + (from - left), to - from + 1, value);
      } else {
        // Distances along and across the segment from each pixel's centre;
        // past its ends the distance is to the end point (the round caps).
        lanes.cover(line + (from - left), from, to, cy - s.y0);
      }
      int& latest = lastRun[size_t(row - top)];
      if (latest >= 0 && from <= runs_[size_t(latest)].to + 1 && to >= runs_[size_t(latest)].from - 1) {
        Run& run = runs_[size_t(latest)];
        run.from = std::min(run.from, from);
        run.to = std::max(run.to, to);
      } else {
        latest = int(runCount);
        runs_[runCount++] = {row, from, to};
      }
    }
  }
  return runCount;
}

#if defined(KW_LINE_FOUR_LANES)
// The same four pixels a turn, each by the arithmetic of two a turn, to the
// row's end: the lanes past it read no coverage entry and write back the
// coverage they read (see mask_). A turn's coverage entries are gathered at
// once, so most rows take one turn of a few instructions.
struct JovVisualLineRaster::FourLanes {
  __attribute__((target("avx2"))) FourLanes(const Segment& segment, const CoverageTable& coverage)
      : s(segment),
        entries(reinterpret_cast<const int*>(coverage.bySquare.data())),
        x0(_mm256_set1_pd(s.x0)),
        ux(_mm256_set1_pd(s.ux)),
        uy(_mm256_set1_pd(s.uy)),
        length(_mm256_set1_pd(s.length)),
        stepsPerSquare(_mm256_set1_pd(coverage.stepsPerSquare)) {}

  __attribute__((target("avx2"))) void cover(std::uint8_t* coverage, int from, int to, double py) const {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d four = _mm256_set1_pd(4.0);
    const __m256d alongFromRow = _mm256_set1_pd(py * s.uy);
    const __m256d acrossFromRow = _mm256_set1_pd(py * s.ux);
    const __m256d most = _mm256_set1_pd(double(kCoverageSteps));
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    // The low byte of each lane's entry, in the turn's first four bytes.
    const __m128i lowBytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256d centres = _mm256_setr_pd(double(from) + 0.5, double(from) + 1.5, double(from) + 2.5, double(from) + 3.5);
    for (int x = from; x <= to; x += 4, centres = _mm256_add_pd(centres, four)) {
      const __m256d p = _mm256_sub_pd(centres, x0);
      const __m256d along = _mm256_add_pd(_mm256_mul_pd(p, ux), alongFromRow);
      const __m256d across = _mm256_sub_pd(_mm256_mul_pd(p, uy), acrossFromRow);
      const __m256d beyond =
          _mm256_max_pd(_mm256_max_pd(_mm256_sub_pd(along, length), _mm256_xor_pd(along, sign)), zero);
      const __m256d squared = _mm256_add_pd(_mm256_mul_pd(beyond, beyond), _mm256_mul_pd(across, across));
      const __m128i steps = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_mul_pd(squared, stepsPerSquare), most));
      const __m128i inRow = _mm_cmpgt_epi32(_mm_set1_epi32(to - x + 1), lanes);
      const __m128i values = _mm_mask_i32gather_epi32(_mm_setzero_si128(), entries, steps, inRow, 1);
      std::uint8_t* at = coverage + (x - from);
      std::uint32_t covered;
      std::memcpy(&covered, at, sizeof covered);
      covered = std::uint32_t(
          _mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(int(covered)), _mm_shuffle_epi8(values, lowBytes))));
      std::memcpy(at, &covered, sizeof covered);
    }
  }

  const Segment& s;
  const int* entries;
  __m256d x0, ux, uy, length, stepsPerSquare;
};

// Inlined whole, so that the four lanes are built for AVX2 with the rest.
__attribute__((target("avx2"), flatten)) size_t JovVisualLineRaster::coverBandFourLanes(
    int top, int bottom, std::span<const Segment> segments) {
  return coverBand<FourLanes>(top, bottom, segments);
}
#endif

void JovVisualLineRaster::strokeBand(int top, int bottom, std::span<const Segment> segments) {
  const int width = clip_.width();
  const int left = clip_.left();
#if defined(KW_LINE_FOUR_LANES)
  const size_t runCount =
      fourLanes() ? coverBandFourLanes(top, bottom, segments) : coverBand<TwoLanes>(top, bottom, segments);
#else
  const size_t runCount = coverBand<TwoLanes>(top, bottom, segments);
#endif
  uchar* bits = image_->bits();
  const qsizetype stride = image_->bytesPerLine();
  // Each pixel once: its coverage is cleared as it is blended, so a pixel
  // in runs of several segments is left alone after the first. The band's
  // coverage is whole by now and a pixel of none is left as it is, so a run
  // is blended on to four pixels, or a whole number of eights, where the
  // clip has room (two runs of four make one blend of eight): the pixels it
  // passes over are blended at their own coverage, once.
  // The only step here that can fail, with the band's coverage written: it
  // is cleared first, as the raster is kept from frame to frame and the
  // next frame's strokes would show it.
  try {
    if (blends_.size() < runCount) blends_.resize(runCount);
  } catch (...) {
    std::fill(mask_.begin(), mask_.end(), std::uint8_t(0));
    throw;
  }
  for (size_t i = 0; i < runCount; ++i) {
    const Run& run = runs_[i];
    std::uint8_t* line = mask_.data() + size_t(run.row - top) * size_t(width);
    auto* pixels = reinterpret_cast<std::uint32_t*>(bits + stride * run.row);
    const int reached = run.to - run.from + 1;
    const int count = std::min(reached <= 4 ? 4 : (reached + 7) & ~7, clip_.right() + 1 - run.from);
    blends_[i] = {pixels + run.from, line + (run.from - left), count};
  }
  JovVisualPixels::blendCoverages(std::span<const JovVisualPixels::CoverageRun>(blends_.data(), runCount),
                                  premultiplied_);
}

}  // namespace kw
