#include "jov_view_chart/visuals/jov_visual_glyph_stamps.h"

#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace kw {

JovVisualGlyphStamps* JovVisualGlyphStamps::of(const QRawFont& font) {
  thread_local std::vector<std::unique_ptr<JovVisualGlyphStamps>> kept;
  // Raw fonts hold font engines, which must go before the application.
  static const bool cleared = [] {
    qAddPostRoutine([] { kept.clear(); });
    return true;
  }();
  (void)cleared;
  if (!font.isValid() || !(font.pixelSize() <= kLargestPixelSize)) return nullptr;
  // A raw font is its font engine: a handful per thread.
  for (const auto& stamps : kept) {
    if (stamps->font_ == font) return stamps.get();
  }
  kept.push_back(std::make_unique<JovVisualGlyphStamps>(font));
  return kept.back().get();
}

bool JovVisualGlyphStamps::toFixed(double at, int& fixed) {
  if (!(std::abs(at) < double(1 << 22))) return false;
  fixed = int(at * 64.0);
  return true;
}

JovVisualGlyphStamps::Stamp& JovVisualGlyphStamps::stamp(std::uint32_t glyph, int phaseX) {
  const std::uint64_t key = (std::uint64_t(glyph) << 6) | std::uint64_t(phaseX);
  auto found = stamps_.find(key);
  if (found == stamps_.end()) found = stamps_.emplace(key, take(glyph, phaseX)).first;
  return found->second;
}

void JovVisualGlyphStamps::trim() {
  if (stamps_.size() > kStamps) stamps_.clear();
}

JovVisualGlyphStamps::Stamp JovVisualGlyphStamps::take(std::uint32_t glyph, int phaseX) const {
  // The origin a margin of two font sizes in, on a whole pixel down the
  // page and `phaseX` / 64 across.
  const int margin = int(std::ceil(font_.pixelSize())) * 2 + 4;
  static_assert(4.0 * kLargestPixelSize + 8.0 < 256.0, "a stamp's columns fit the 8 bits `lit` keeps them in");
  QImage scratch(margin * 2, margin * 2, QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  {
    QPainter painter(&scratch);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(255, 255, 255));
    QGlyphRun run;
    run.setRawFont(font_);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(double(margin) + double(phaseX) / 64.0, double(margin))});
    painter.drawGlyphRun(QPointF(), run);
  }
  int left = scratch.width();
  int top = scratch.height();
  int right = -1;
  int bottom = -1;
  Stamp stamp;
  const int size = scratch.width();
  for (int y = 0; y < size; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(scratch.constScanLine(y));
    for (int x = 0; x < size; ++x) {
      const std::uint32_t pixel = row[x];
      if (pixel == 0) continue;
      // White at coverage c over nothing is c in every channel.
      if (pixel != (pixel >> 24) * 0x01010101u) stamp.grey = false;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return stamp;
  stamp.left = left - margin;
  stamp.top = top - margin;
  stamp.width = right - left + 1;
  stamp.height = bottom - top + 1;
  stamp.coverage.resize(size_t(stamp.width) * size_t(stamp.height));
  for (int y = 0; y < stamp.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(scratch.constScanLine(top + y)) + left;
    for (int x = 0; x < stamp.width; ++x) {
      const auto coverage = std::uint8_t(row[x] >> 24);
      stamp.coverage[size_t(y * stamp.width + x)] = coverage;
      if (coverage != 0) stamp.lit.push_back((std::uint32_t(y) << 16) | (std::uint32_t(x) << 8) | coverage);
    }
  }
  return stamp;
}

JovVisualGlyphStamps::Gamma JovVisualGlyphStamps::Gamma::of(float gamma) {
  // In single precision, rounded half up, as Qt fills its tables; the
  // linear side is on 0..65280 and widened to 0..65535 as Qt reads it.
  const auto entry = [](float curve) { return std::uint16_t(int(curve * 65280.0f + 0.5f)); };
  const float inverse = 1.0f / gamma;
  Gamma g;
  g.fromLinear.resize(4081);
  for (int i = 0; i <= 4080; ++i) {
    const auto at = float(double(i) / 4080.0);
    g.fromLinear[size_t(i)] = entry(std::pow(at, inverse));
    if (i % 16 == 0) {
      const std::uint32_t v = entry(std::pow(at, gamma));
      g.linear[size_t(i / 16)] = v + (v >> 8);
    }
  }
  return g;
}

namespace {

// A linear channel's share at a 16-bit weight, rounded.
inline std::uint32_t share(std::uint32_t linear, std::uint32_t weight) {
  const std::uint32_t product = linear * weight;
  return (product + (product >> 16) + 0x8000u) >> 16;
}

// One glyph pixel as Qt blends it: partial coverage over an opaque pixel
// through the gamma curve when there is one (the coverage widened to 16
// bits), anything else as plain coverage. Inlined at both its calls: a call
// for each glyph pixel costs about what the blend of most of them does.
// A caller that knows whether the ink has a gamma curve tells it by kKnown
// and kCurved, so the loop it is inlined in tests it nowhere; otherwise it
// is read from the ink.
template <bool kKnown = false, bool kCurved = false>
[[gnu::always_inline]] inline void blendGlyphPixel(std::uint32_t& pixel, std::uint32_t coverage,
                                                   JovVisualGlyphStamps::Ink& ink) {
  const bool curved = kKnown ? kCurved : ink.gamma != nullptr;
  if (!curved) {
    JovVisualPixels::blend(pixel, ink.premultiplied, coverage);
    return;
  }
  // Kept by the pixel it was blended over, whichever blend gave it: full
  // coverage and a translucent pixel, which take plain coverage, are tested
  // for only when nothing is kept for the pixel.
  static_assert(JovVisualGlyphStamps::Ink::kKept == 64 * JovVisualGlyphStamps::Ink::kKeptBlock,
                "the block is the pixel's hash's top six bits");
  const auto block = size_t((std::uint64_t(pixel) * 0x9E3779B97F4A7C15ull) >> 58);
  std::uint64_t& kept = ink.kept[block * JovVisualGlyphStamps::Ink::kKeptBlock + coverage];
  if (std::uint32_t(kept >> 32) == pixel) {
    pixel = std::uint32_t(kept);
    return;
  }
  if (coverage == 255 || pixel < 0xff000000u) {
    std::uint32_t out = pixel;
    JovVisualPixels::blend(out, ink.premultiplied, coverage);
    kept = (std::uint64_t(pixel) << 32) | out;
    pixel = out;
    return;
  }
  const JovVisualGlyphStamps::Gamma* gamma = ink.gamma;
  const std::uint32_t weight = coverage * 257;
  std::uint32_t out = 0xff000000u;
  if (ink.premultiplied >= 0xff000000u) {
    for (int channel = 0; channel < 3; ++channel) {
      const int shift = channel * 8;
      const std::uint32_t mixed =
          ink.sourceShare[size_t(channel)][coverage] + share(gamma->linear[(pixel >> shift) & 0xffu], 65535 - weight);
      out |= ((std::uint32_t(gamma->fromLinear[(mixed - (mixed >> 8)) >> 4]) + 0x80u) >> 8) << shift;
    }
  } else {
    // A translucent colour is first put over the pixel whole, and that
    // blended in by the coverage.
    std::uint32_t full = pixel;
    JovVisualPixels::over(full, ink.premultiplied);
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t mixed = share(gamma->linear[(full >> shift) & 0xffu], weight) +
                                  share(gamma->linear[(pixel >> shift) & 0xffu], 65535 - weight);
      out |= ((std::uint32_t(gamma->fromLinear[(mixed - (mixed >> 8)) >> 4]) + 0x80u) >> 8) << shift;
    }
  }
  kept = (std::uint64_t(pixel) << 32) | out;
  pixel = out;
}

// A stamp's placed pixels blended from `origin`, its top left in the image.
// Apart from the clipping around it, so the loop keeps what it reads in
// registers, and one loop for inks with a gamma curve and one for inks
// without.
template <bool kCurved>
[[gnu::noinline]] void blendPlaced(uchar* origin, std::span<const std::uint64_t> placed,
                                   JovVisualGlyphStamps::Ink& ink) {
  for (const std::uint64_t pixel : placed) {
    blendGlyphPixel<true, kCurved>(*reinterpret_cast<std::uint32_t*>(origin + (pixel >> 8)),
                                   std::uint32_t(pixel & 0xffu), ink);
  }
}

}  // namespace

JovVisualGlyphStamps::Ink::Ink(std::uint32_t premultipliedColour, const Gamma* curve)
    : premultiplied(premultipliedColour), gamma(curve) {
  // The transparent pixel takes plain coverage: byteMul of the colour.
  for (std::uint32_t coverage = 0; coverage < kKeptBlock; ++coverage) {
    kept[coverage] = JovVisualPixels::byteMul(premultiplied, coverage);
  }
  for (std::size_t block = 1; block < kKept / kKeptBlock; ++block) {
    std::copy_n(kept.begin(), kKeptBlock, kept.begin() + std::ptrdiff_t(block * kKeptBlock));
  }
  if (!gamma || premultiplied < 0xff000000u) return;
  for (int channel = 0; channel < 3; ++channel) {
    const std::uint32_t linear = gamma->linear[(premultiplied >> (channel * 8)) & 0xffu];
    for (std::uint32_t coverage = 0; coverage < 256; ++coverage) {
      sourceShare[size_t(channel)][coverage] = share(linear, coverage * 257);
    }
  }
}

JovVisualGlyphStamps::Ink& JovVisualGlyphStamps::ink(std::uint32_t premultiplied) {
  for (const auto& kept : inks_) {
    if (kept->premultiplied == premultiplied) return *kept;
  }
  // A chart's captions come in a handful of colours.
  constexpr size_t kInks = 4;
  if (inks_.size() >= kInks) inks_.erase(inks_.begin());
  inks_.push_back(std::make_unique<Ink>(premultiplied, gamma_ ? &*gamma_ : nullptr));
  return *inks_.back();
}

bool JovVisualGlyphStamps::usable() {
  if (!calibrated_) {
    calibrated_ = true;
    usable_ = calibrate();
  }
  return usable_;
}

bool JovVisualGlyphStamps::calibrate() {
  const QList<quint32> glyphs = font_.glyphIndexesForString(QStringLiteral("W@g8"));
  if (glyphs.isEmpty()) return false;
  const int step = int(std::ceil(font_.pixelSize())) + 2;
  const QSize size(step * int(glyphs.size()) + 2 * step, 4 * step);
  // Every shade of each channel under the glyphs, opaque but for one band.
  QImage ground(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(ground.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int alpha = y % 7 == 3 ? (x * 37 + y * 11) % 256 : 255;
      row[x] = qPremultiply(qRgba((x * 29 + y * 3) % 256, (x * 7 + y * 31) % 256, (x * 13 + y * 17) % 256, alpha));
    }
  }
  const QColor colours[] = {QColor(255, 255, 255), QColor(20, 140, 210), QColor(250, 60, 40, 150)};
  QImage byQt = ground;
  std::vector<std::pair<int, int>> origins;  // fixed positions, one per glyph and colour
  {
    QPainter painter(&byQt);
    painter.setRenderHint(QPainter::Antialiasing, true);
    int row = 0;
    for (const QColor& colour : colours) {
      painter.setPen(colour);
      QGlyphRun run;
      run.setRawFont(font_);
      run.setGlyphIndexes(glyphs);
      QList<QPointF> positions;
      for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const int x = int(i + 1) * step * 64 + int(i * 23 + row * 9) % 64;
        const int y = (row + 1) * step * 64 - (int(i * 41 + row * 5) % 64);
        positions.push_back(QPointF(double(x) / 64.0, double(y) / 64.0));
        origins.emplace_back(x, y);
      }
      run.setPositions(positions);
      painter.drawGlyphRun(QPointF(), run);
      ++row;
    }
  }
  const auto blendedHere = [&](const Gamma* gamma) {
    QImage here = ground;
    JovVisualPixels pixels{&here, QTransform(), 1.0, here.rect()};
    size_t at = 0;
    for (const QColor& colour : colours) {
      Ink ink(colour.rgba64().premultiplied().toArgb32(), gamma);
      for (const quint32 glyph : glyphs) {
        const auto [x, y] = origins[at++];
        Stamp& s = stamp(glyph, x & 63);
        if (!s.grey) return false;
        blend(pixels, s, x, y, ink);
      }
    }
    return here == byQt;
  };
  if (blendedHere(nullptr)) return true;
  for (const float candidate : {1.7f, 1.2f, 1.4f, 1.5f, 1.6f, 1.8f, 1.9f, 2.0f, 2.2f, 2.3f}) {
    Gamma gamma = Gamma::of(candidate);
    if (blendedHere(&gamma)) {
      gamma_ = std::move(gamma);
      return true;
    }
  }
  return false;
}

void JovVisualGlyphStamps::blend(const JovVisualPixels& pixels, Stamp& stamp, int fixedX, int fixedY, Ink& ink) {
  // Across from the floored origin, down from the rounded one, as Qt places
  // glyphs from its cache.
  blendAt(stamp, pixels, (fixedX >> 6) + stamp.left, ((fixedY + 32) >> 6) + stamp.top, ink);
}

void JovVisualGlyphStamps::blendAt(Stamp& s, const JovVisualPixels& pixels, int x0, int y0, Ink& ink) {
  const QRect& clip = pixels.clip;
  const int firstColumn = std::max(0, clip.left() - x0);
  const int lastColumn = std::min(s.width, clip.right() + 1 - x0);
  const int firstRow = std::max(0, clip.top() - y0);
  const int lastRow = std::min(s.height, clip.bottom() + 1 - y0);
  if (firstColumn >= lastColumn) return;
  uchar* bits = pixels.image->bits();
  const qsizetype stride = pixels.image->bytesPerLine();
  if (firstColumn == 0 && lastColumn == s.width && firstRow == 0 && lastRow == s.height) {
    // Wholly inside the clip: only the pixels with coverage, in the order
    // the rows below take them, each at its place in this image's rows.
    if (s.placedStride != stride) {
      s.placed.clear();
      for (const std::uint32_t pixel : s.lit) {
        const auto offset = std::uint64_t(stride * qsizetype(pixel >> 16)) +
                            std::uint64_t((pixel >> 8) & 0xffu) * sizeof(std::uint32_t);
        s.placed.push_back((offset << 8) | (pixel & 0xffu));
      }
      s.placedStride = stride;
    }
    uchar* const origin = bits + stride * y0 + qsizetype(x0) * qsizetype(sizeof(std::uint32_t));
    if (ink.gamma) {
      blendPlaced<true>(origin, s.placed, ink);
    } else {
      blendPlaced<false>(origin, s.placed, ink);
    }
    return;
  }
  for (int row = firstRow; row < lastRow; ++row) {
    auto* target = reinterpret_cast<std::uint32_t*>(bits + stride * (y0 + row)) + x0;
    const std::uint8_t* coverage = s.coverage.data() + size_t(row * s.width);
    for (int column = firstColumn; column < lastColumn; ++column) {
      if (coverage[column] != 0) blendGlyphPixel(target[column], coverage[column], ink);
    }
  }
}

}  // namespace kw
