#include "jov_view_chart/visuals/jov_visual_clip.h"
#include "jov_view_chart/visuals/jov_visual_fonts.h"
#include "jov_view_chart/visuals/jov_visual_pixels.h"
#include "jov_view_chart/visuals/jov_visual_sprite_cache.h"
#include "jov_view_chart/visuals/jov_visual_stroke.h"
#include "jov_view_chart/visuals/jov_visual_text_painter.h"
#include "jov_view_chart/visuals/jov_visual_text_shape_geometry.h"
#include "support/golden_image.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace kw {
namespace {

QImage canvasOf(int width, int height, double ratio) {
  QImage image(int(width * ratio), int(height * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  return image;
}

struct MarkerCase {
  const char* name;
  JovVisualTextShape shape;
  double size;
  double borderWidth;
  double ratio;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class SpriteCopyTest : public ::testing::TestWithParam<MarkerCase> {};

// Markers at many sub-pixel places, copied from the cache and drawn
// directly, over a background so blending shows.
TEST_P(SpriteCopyTest, CopiesLookLikeTheDrawing) {
  const MarkerCase& c = GetParam();
  JovVisualSpriteCache::Look look;
  look.kind = int(c.shape);
  look.size = c.size;
  look.color = 0xC0FF8000;
  look.borderColor = c.borderWidth > 0.0 ? 0xFF0030FF : 0;
  look.borderWidth = c.borderWidth;
  const auto draw = [&](QPainter& painter) {
    const std::vector<QPainterPath> paths = JovVisualTextShapeGeometry::outlines(c.shape, QPointF(), c.size);
    if (look.borderWidth > 0.0) {
      for (const QPainterPath& path : paths) {
        painter.strokePath(path, QPen(QColor::fromRgba(look.borderColor), look.borderWidth, Qt::SolidLine,
                                      Qt::FlatCap, Qt::MiterJoin));
      }
    }
    for (const QPainterPath& path : paths) painter.fillPath(path, QColor::fromRgba(look.color));
  };
  const auto extent = [&] { return QRectF(-3.0 * c.size, -3.0 * c.size, 6.0 * c.size, 6.0 * c.size); };
  JovVisualSpriteCache cache;
  QImage copied = canvasOf(240, 120, c.ratio);
  QImage drawn = canvasOf(240, 120, c.ratio);
  copied.fill(0xFF204020);
  drawn.fill(0xFF204020);
  QPainter toCopied(&copied);
  QPainter toDrawn(&drawn);
  for (QPainter* painter : {&toCopied, &toDrawn}) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setClipRect(QRectF(4.5, 3.25, 230.0, 110.0));
  }
  for (int i = 0; i < 48; ++i) {
    const QPointF at(12.0 + 4.63 * i, 20.0 + 1.37 * i + (i % 3) * 0.29);
    cache.paint(toCopied, look, at, extent, draw);
    toDrawn.save();
    toDrawn.translate(at);
    draw(toDrawn);
    toDrawn.restore();
  }
  toCopied.end();
  toDrawn.end();
  EXPECT_TRUE(testing::matchesImage(copied, drawn, QString::fromLatin1(c.name)));
  EXPECT_GT(cache.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, SpriteCopyTest,
    ::testing::Values(MarkerCase{"circle", JovVisualTextShape::circle, 9.0, 0.0, 1.0},
                      MarkerCase{"bordered_diamond", JovVisualTextShape::diamond, 11.3, 1.5, 1.0},
                      MarkerCase{"triangle_on_ratio_two", JovVisualTextShape::triangleUp, 8.0, 1.0, 2.0},
                      MarkerCase{"square_on_ratio_one_and_a_half", JovVisualTextShape::square, 7.0, 0.0, 1.5}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

TEST(JovVisualSpriteCacheTest, StartsOverPastItsBound) {
  JovVisualSpriteCache cache;
  QImage image = canvasOf(20, 20, 1.0);
  QPainter painter(&image);
  const auto extent = [] { return QRectF(-2, -2, 4, 4); };
  const auto draw = [](QPainter& p) { p.fillRect(QRectF(-1, -1, 2, 2), Qt::red); };
  for (std::size_t i = 0; i < JovVisualSpriteCache::kCapacity + 10; ++i) {
    JovVisualSpriteCache::Look look;
    look.size = double(i);
    cache.paint(painter, look, QPointF(10, 10), extent, draw);
    ASSERT_LE(cache.size(), JovVisualSpriteCache::kCapacity);
  }
  EXPECT_EQ(cache.size(), 10u);
  EXPECT_EQ(qAlpha(image.pixel(10, 10)), 255);
}

// A look that differs from another in any one field, or a place in
// another eighth of a pixel, gets a copy of its own, and painting them all
// again makes none; the two zeros of a rotation are one look.
TEST(JovVisualSpriteCacheTest, EachLookAndPlaceHasOneCopy) {
  JovVisualSpriteCache::Look base;
  base.kind = 1;
  base.code = 0xE153;
  base.size = 6.0;
  base.color = 0xFF102030;
  std::vector<JovVisualSpriteCache::Look> looks(8, base);
  looks[1].kind = 2;
  looks[2].code = 0xE154;
  looks[3].size = 6.5;
  looks[4].rotation = 0.5;
  looks[5].color = 0xFF102031;
  looks[6].borderColor = 0xFFFFFFFF;
  looks[7].borderWidth = 1.0;
  JovVisualSpriteCache cache;
  QImage image = canvasOf(40, 40, 1.0);
  QPainter painter(&image);
  const auto extent = [] { return QRectF(-4, -4, 8, 8); };
  const auto draw = [](QPainter& p) { p.fillRect(QRectF(-2, -2, 4, 4), Qt::red); };
  for (int round = 0; round < 2; ++round) {
    for (const JovVisualSpriteCache::Look& look : looks) {
      cache.paint(painter, look, QPointF(20, 20), extent, draw);
      cache.paint(painter, look, QPointF(20.5, 20), extent, draw);
    }
  }
  EXPECT_EQ(cache.size(), 2 * looks.size());
  JovVisualSpriteCache::Look negativeZero = base;
  negativeZero.rotation = -0.0;
  cache.paint(painter, negativeZero, QPointF(20, 20), extent, draw);
  EXPECT_EQ(cache.size(), 2 * looks.size());
}

// A premultiplied ground that differs at every pixel, every channel and
// alpha taking many values.
QImage groundOf(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int alpha = (x * 37 + y * 11) % 256;
      image.setPixel(x, y,
                     qPremultiply(qRgba((x * 13 + y * 7) % 256, (x * 5 + y * 29) % 256, (x + y * 3) % 256, alpha)));
    }
  }
  return image;
}

// Sources of every alpha (each channel at most it) blended by rows of
// every length up to 19 pixels over a varied ground: as Qt draws the same
// image, to the byte.
TEST(JovVisualPixelsTest, SourcesOverPixelsAsQtDrawsAnImage) {
  constexpr int kWidth = 19;
  QImage source(kWidth, 256, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Each row holds every alpha once across its rows' runs, transparent
      // and opaque pixels among the rest.
      const int alpha = (y + x * 53) % 256;
      const auto channel = [&](int k) { return alpha == 0 ? 0 : (k * 97 + x * 31 + y) % (alpha + 1); };
      source.setPixel(x, y, qRgba(channel(1), channel(2), channel(3), alpha));
    }
  }
  for (int length = 1; length <= kWidth; ++length) {
    QImage ours = groundOf(kWidth + 4, source.height());
    QImage qts = ours;
    std::vector<JovVisualPixels::SourceRun> runs;
    for (int y = 0; y < source.height(); ++y) {
      runs.push_back({reinterpret_cast<std::uint32_t*>(ours.scanLine(y)) + 2,
                      reinterpret_cast<const std::uint32_t*>(source.constScanLine(y)), length});
    }
    JovVisualPixels::overSources(runs);
    QPainter painter(&qts);
    painter.drawImage(QPoint(2, 0), source, QRect(0, 0, length, source.height()));
    painter.end();
    EXPECT_TRUE(ours == qts) << "rows of " << length;
  }
}

// Markers copied straight into a varied ground paint what Qt's copies
// paint: placed at sub-pixel points across the image's edges and across a
// clip of fractional edges, and with no clip at all.
TEST(JovVisualSpriteCacheTest, BlendsCopiesIntoThePixelsAsQtDoes) {
  JovVisualSpriteCache::Look look;
  look.kind = int(JovVisualTextShape::diamond);
  look.size = 9.5;
  look.color = 0xB0FF8000;
  look.borderColor = 0xFF0030FF;
  look.borderWidth = 1.25;
  const auto draw = [&](QPainter& painter) {
    const std::vector<QPainterPath> paths =
        JovVisualTextShapeGeometry::outlines(JovVisualTextShape::diamond, QPointF(), look.size);
    for (const QPainterPath& path : paths) {
      painter.strokePath(path, QPen(QColor::fromRgba(look.borderColor), look.borderWidth));
    }
    for (const QPainterPath& path : paths) painter.fillPath(path, QColor::fromRgba(look.color));
  };
  const auto extent = [&] { return QRectF(-3.0 * look.size, -3.0 * look.size, 6.0 * look.size, 6.0 * look.size); };
  for (const bool clipped : {true, false}) {
    JovVisualSpriteCache cache;
    QImage blended = groundOf(200, 90);
    QImage drawn = blended;
    QPainter toBlended(&blended);
    QPainter toDrawn(&drawn);
    for (QPainter* painter : {&toBlended, &toDrawn}) {
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->translate(0.25, 0.5);
      if (clipped) painter->setClipRect(QRectF(20.4, 10.6, 150.3, 60.5));
    }
    const std::optional<JovVisualPixels> pixels = JovVisualPixels::of(toBlended);
    ASSERT_TRUE(pixels.has_value());
    for (int i = 0; i < 60; ++i) {
      const QPointF at(-6.0 + 3.61 * i, -5.0 + 1.67 * i + (i % 4) * 0.13);
      cache.paint(toBlended, look, at, extent, draw, &*pixels);
      cache.paint(toDrawn, look, at, extent, draw);
    }
    toBlended.end();
    toDrawn.end();
    EXPECT_TRUE(blended == drawn) << (clipped ? "clipped" : "unclipped");
  }
}

// Lines laid out once and kept paint what shaping them anew paints, also
// through a painter made later (as each frame's renderer makes its own),
// which finds the faces and lines of the one before.
TEST(JovVisualTextPainterTest, KeptLinesPaintAsShapedText) {
  const std::vector<QString> texts = {QStringLiteral("Long 12.5"), QStringLiteral("TP\nSL 98 765.4321"),
                                      QStringLiteral("\u0432\u0445\u043E\u0434 \u00E9\u00DF"),
                                      QStringLiteral("exit\n\nagain")};
  for (const double ratio : {1.0, 2.0}) {
    QImage kept = canvasOf(260, 200, ratio);
    QImage shaped = canvasOf(260, 200, ratio);
    QPainter toKept(&kept);
    QPainter toShaped(&shaped);
    for (int round = 0; round < 2; ++round) {
      JovVisualTextPainter text;
      for (size_t i = 0; i < texts.size(); ++i) {
        const double size = 9.0 + 2.0 * double(i);
        const QPointF at(5.3 + 120.0 * round, 4.6 + 47.0 * double(i));
        text.paint(toKept, at, texts[i], QColor(240, 240, 200), size, QFont::Bold);
        const QFont font = JovVisualFonts::text(size, QFont::Bold);
        const QFontMetricsF metrics(font);
        toShaped.setFont(font);
        toShaped.setPen(QColor(240, 240, 200));
        double baseline = at.y() + metrics.ascent();
        for (const QString& line : texts[i].split(u'\n')) {
          toShaped.drawText(QPointF(at.x(), baseline), line);
          baseline += metrics.height();
        }
      }
    }
    toKept.end();
    toShaped.end();
    EXPECT_TRUE(testing::matchesImage(kept, shaped, QStringLiteral("shaped text"))) << "ratio " << ratio;
  }
}

// A text measures as its lines: the widest line's advance by the number
// of lines, an empty line before, between or after line feeds counting as
// one, and an empty text being one empty line.
TEST(JovVisualTextPainterTest, MeasuresTheWidestLineByTheLines) {
  JovVisualTextPainter text;
  const double height = text.lineHeight(11.0, QFont::Normal);
  const double wide = text.advance(QStringLiteral("wider line"), 11.0, QFont::Normal);
  const double narrow = text.advance(QStringLiteral("ab"), 11.0, QFont::Normal);
  struct Case {
    const char* text;
    double width;
    int lines;
  };
  for (const Case& c : {Case{"", 0.0, 1}, Case{"ab", narrow, 1}, Case{"ab\nwider line", wide, 2},
                        Case{"\nab\n", narrow, 3}, Case{"wider line\n\nab", wide, 3}}) {
    const QSizeF size = text.measure(QString::fromLatin1(c.text), 11.0, QFont::Normal);
    EXPECT_DOUBLE_EQ(size.width(), c.width) << c.text;
    EXPECT_DOUBLE_EQ(size.height(), c.lines * height) << c.text;
  }
}

// A kept line is found again by its text, pixel size and weight, and a
// line differing in any of them is laid out and kept apart.
TEST(JovVisualTextPainterTest, KeptLinesAreFoundByTextSizeAndWeight) {
  JovVisualTextPainter text;
  ASSERT_LT(JovVisualTextPainter::preparedLines() + 4, JovVisualTextPainter::kPreparedLines);
  const QString line = QStringLiteral("kept line");
  text.measure(line, 11.0, QFont::Normal);
  const std::size_t kept = JovVisualTextPainter::preparedLines();
  // Found again, from another string of the same text.
  EXPECT_DOUBLE_EQ(text.measure(QString(line).append(u'\n').chopped(1), 11.0, QFont::Normal).width(),
                   text.advance(line, 11.0, QFont::Normal));
  EXPECT_EQ(JovVisualTextPainter::preparedLines(), kept);
  struct Case {
    const char* text;
    double fontSize;
    int weight;
  };
  std::size_t added = 0;
  for (const Case& c : {Case{"kept lines", 11.0, QFont::Normal}, Case{"kept line", 16.0, QFont::Normal},
                        Case{"kept line", 11.0, QFont::Bold}}) {
    const QString other = QString::fromLatin1(c.text);
    EXPECT_DOUBLE_EQ(text.measure(other, c.fontSize, c.weight).width(), text.advance(other, c.fontSize, c.weight))
        << c.text << " " << c.fontSize << " " << c.weight;
    EXPECT_EQ(JovVisualTextPainter::preparedLines(), kept + ++added) << c.text << " " << c.fontSize << " " << c.weight;
  }
}

TEST(JovVisualTextPainterTest, KeptLinesStartOverPastTheirBound) {
  JovVisualTextPainter text;
  QImage image = canvasOf(40, 20, 1.0);
  QPainter painter(&image);
  for (std::size_t i = 0; i < JovVisualTextPainter::kPreparedLines + 5; ++i) {
    text.paint(painter, QPointF(0, 0), QString::number(i), Qt::white, 10.0, QFont::Normal);
    ASSERT_LE(JovVisualTextPainter::preparedLines(), JovVisualTextPainter::kPreparedLines);
  }
  EXPECT_GT(JovVisualTextPainter::preparedLines(), 0u);
}

struct LineCase {
  const char* name;
  quint32 color;
  double width;
};

class PolylinePiecesTest : public ::testing::TestWithParam<LineCase> {};

// A long jagged line, partly outside the area, stroked in pieces and whole.
TEST_P(PolylinePiecesTest, LookLikeTheWholeStroke) {
  const LineCase& c = GetParam();
  std::vector<QPointF> points;
  for (int i = 0; i < 150; ++i) points.emplace_back(2.0 + 2.5 * i, 60.0 + 45.0 * std::sin(i * 0.37) + (i % 7) * 1.3);
  const QRectF area(0.0, 20.0, 400.0, 100.0);
  const QPen pen(QColor::fromRgba(c.color), c.width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
  QImage pieces = canvasOf(380, 130, 1.0);
  QImage whole = canvasOf(380, 130, 1.0);
  {
    QPainter painter(&pieces);
    painter.setRenderHint(QPainter::Antialiasing, true);
    JovVisualStroke::strokePolyline(painter, points, area, pen);
  }
  {
    QPainter painter(&whole);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(JovVisualClip::polyline(points, area), pen);
  }
  EXPECT_TRUE(testing::matchesImage(pieces, whole, QString::fromLatin1(c.name)));
}

INSTANTIATE_TEST_SUITE_P(Lines, PolylinePiecesTest,
                         ::testing::Values(LineCase{"thin_opaque", 0xFF5ECC89, 1.5}, LineCase{"wide_opaque", 0xFFED201D, 4.0},
                                           LineCase{"translucent", 0x805ECC89, 2.0}),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
