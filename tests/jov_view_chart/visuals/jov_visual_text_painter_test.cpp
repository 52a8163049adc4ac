#include "jov_view_chart/visuals/jov_visual_text_painter.h"

#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kw {
namespace {

// A ground that differs at every pixel: opaque colours running across and
// down, with a band of translucent pixels (Qt blends glyphs over those
// without any gamma).
QImage ground(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int alpha = y >= 40 && y < 52 ? (x * 7 + y * 13) % 256 : 255;
      row[x] = qPremultiply(qRgba((x * 5 + y) % 256, (x * 3 + y * 7) % 256, (x + y * 11) % 256, alpha));
    }
  }
  return image;
}

struct Caption {
  QString text;
  QPointF topLeft;
  double fontSize;
  int weight;
  QColor color;
};

struct CaptionCase {
  const char* name;
  std::vector<Caption> captions;
  std::optional<QRectF> clip;
  QPointF translate;
  // Images of other widths have rows of other strides, where the glyphs'
  // stamps, kept from the cases before, must land as well.
  QSize size = QSize(160, 90);
};

// The case's captions painted on the ground by `draw`, under the case's
// clip and move.
template <class Draw>
QImage onGround(const CaptionCase& c, Draw&& draw) {
  QImage image = ground(c.size);
  QPainter canvas(&image);
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.translate(c.translate);
  if (c.clip) canvas.setClipRect(*c.clip);
  for (const Caption& caption : c.captions) draw(canvas, caption);
  return image;
}

// The captions as Qt draws them: each line a static text laid out in the
// painter's font, as the text painter drew them before it blended glyphs.
QImage drawnByQt(const CaptionCase& c, JovVisualTextPainter& text) {
  return onGround(c, [&](QPainter& canvas, const Caption& caption) {
    const QFont font = text.font(caption.fontSize, caption.weight);
    canvas.setFont(font);
    canvas.setPen(caption.color);
    double top = caption.topLeft.y();
    for (const QString& line : caption.text.split(u'\n')) {
      QStaticText laidOut(line);
      laidOut.setTextFormat(Qt::PlainText);
      laidOut.prepare(QTransform(), font);
      if (!line.isEmpty()) canvas.drawStaticText(QPointF(caption.topLeft.x(), top), laidOut);
      top += text.lineHeight(caption.fontSize, caption.weight);
    }
  });
}

QImage paintedByTextPainter(const CaptionCase& c, JovVisualTextPainter& text) {
  return onGround(c, [&](QPainter& canvas, const Caption& caption) {
    text.paint(canvas, caption.topLeft, caption.text, caption.color, caption.fontSize, caption.weight);
  });
}

// The same, with the pixels read once for all the captions, as a node's
// markers hand them down.
QImage paintedIntoPixelsReadOnce(const CaptionCase& c, JovVisualTextPainter& text) {
  std::optional<std::optional<JovVisualPixels>> pixels;
  return onGround(c, [&](QPainter& canvas, const Caption& caption) {
    if (!pixels) pixels = JovVisualTextPainter::pixelsFor(canvas);
    text.paint(canvas, *pixels, caption.topLeft, caption.text, caption.color, caption.fontSize, caption.weight);
  });
}

// Where two images differ, for the failure message.
std::string differences(const QImage& got, const QImage& want) {
  std::string out;
  int count = 0;
  for (int y = 0; y < want.height(); ++y) {
    for (int x = 0; x < want.width(); ++x) {
      const QRgb a = got.pixel(x, y);
      const QRgb b = want.pixel(x, y);
      if (a == b) continue;
      if (++count <= 8) {
        out += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + QString::number(a, 16).toStdString() +
               " want " + QString::number(b, 16).toStdString() + "; ";
      }
    }
  }
  return std::to_string(count) + " pixels differ: " + out;
}

void PrintTo(const CaptionCase& c, std::ostream* out) { *out << c.name; }

class TextPainterBlendTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(TextPainterBlendTest, BlendedGlyphsAreQtsPixels) {
  const CaptionCase& c = GetParam();
  JovVisualTextPainter text;
  const QImage expected = drawnByQt(c, text);
  const std::size_t before = JovVisualTextPainter::blendedLines();
  // Twice: the first paint takes the glyphs' stamps, the second finds them.
  for (int round = 0; round < 2; ++round) {
    const QImage painted = paintedByTextPainter(c, text);
    ASSERT_TRUE(painted == expected) << "round " << round << ": " << differences(painted, expected);
    const QImage readOnce = paintedIntoPixelsReadOnce(c, text);
    ASSERT_TRUE(readOnce == expected) << "read once, round " << round << ": " << differences(readOnce, expected);
  }
  // Every line went into the pixels directly, none through Qt.
  std::size_t lines = 0;
  for (const Caption& caption : c.captions) {
    for (const QString& line : caption.text.split(u'\n')) lines += line.isEmpty() ? 0 : 1;
  }
  EXPECT_EQ(JovVisualTextPainter::blendedLines() - before, 4 * lines);
}

const QColor kWhite(255, 255, 255);
const QColor kGreen(38, 166, 154);
const QColor kRedHalf(239, 83, 80, 128);
const QColor kBlueFaint(41, 98, 255, 37);

INSTANTIATE_TEST_SUITE_P(
    Captions, TextPainterBlendTest,
    ::testing::Values(
        CaptionCase{
            "wholePixels", {{"Buy 12", {10, 10}, 12, 400, kWhite}, {"SELL", {60, 30}, 10, 700, kGreen}}, {}, {}},
        CaptionCase{"fractionalPositions",
                    {{"Long 0.25", {10.3, 8.71}, 12, 400, kWhite},
                     {"Exit", {70.015625, 30.49}, 11, 500, kGreen},
                     {"TP", {20.99, 50.5}, 9, 400, kWhite},
                     {"SL", {100.51, 60.01}, 14, 700, kGreen}},
                    {},
                    {}},
        CaptionCase{"translucentColours",
                    {{"Breakout", {5.4, 12.2}, 13, 400, kRedHalf},
                     {"Retest\nConfirm", {80.7, 20.3}, 12, 600, kBlueFaint},
                     {"over the band", {3.25, 39.6}, 12, 400, kRedHalf}},
                    {},
                    {}},
        CaptionCase{"overlapping",
                    {{"WWW", {10.2, 10.2}, 16, 700, kWhite},
                     {"WWW", {12.7, 11.6}, 16, 700, kRedHalf},
                     {"fiffl", {40.1, 40.1}, 20, 400, kGreen}},
                    {},
                    {}},
        CaptionCase{"cutAtTheImage",
                    {{"Left edge", {-7.3, 20.4}, 12, 400, kWhite},
                     {"Top edge", {50.6, -5.2}, 12, 400, kGreen},
                     {"Right edge", {130.45, 50.1}, 12, 400, kRedHalf},
                     {"Bottom", {60.2, 82.7}, 14, 700, kWhite}},
                    {},
                    {}},
        CaptionCase{
            "cutAtAClip",
            {{"Clipped text", {18.3, 18.6}, 14, 400, kWhite}, {"more clipped", {30.8, 44.2}, 12, 700, kRedHalf}},
            QRectF(25.5, 22.25, 60.4, 28.6),
            {}},
        CaptionCase{"movedByThePainter",
                    {{"Moved 1.5", {10.1, 10.2}, 12, 400, kWhite}, {"negative", {-20.35, 30.6}, 11, 400, kGreen}},
                    {},
                    QPointF(13.37, 4.61)},
        CaptionCase{"narrowerImage",
                    {{"Buy 12", {10, 10}, 12, 400, kWhite},
                     {"SELL", {40, 30}, 10, 700, kGreen},
                     {"Long 0.25", {3.3, 60.71}, 12, 400, kRedHalf}},
                    {},
                    {},
                    QSize(67, 90)},
        CaptionCase{"widerImage",
                    {{"Buy 12", {210, 10}, 12, 400, kWhite}, {"Exit", {130.015625, 70.49}, 11, 500, kGreen}},
                    {},
                    {},
                    QSize(301, 90)},
        CaptionCase{"chineseAndSizes",
                    {{QString::fromUtf8("\u4e70\u5165 8"), {10.6, 10.3}, 8, 400, kWhite},
                     {QString::fromUtf8("\u5356\u51fa\u4fe1\u53f7"), {50.2, 40.7}, 18, 700, kGreen},
                     {"Tiny", {100.9, 70.2}, 8, 400, kRedHalf}},
                    {},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the text painter leaves to Qt: a turned or scaled painter, another
// image format, a font Qt draws as outlines, right-to-left text. Qt draws
// it in the text's own font and colour, whatever the painter held before,
// with the pixels read by the paint or read before it.
TEST(TextPainterLeftToQtTest, WhatIsNotBlendedIsDrawnByQt) {
  struct Leftover {
    const char* name;
    QTransform transform;
    QImage::Format format;
    Caption caption;
  };
  const std::vector<Leftover> leftovers = {
      {"turned",
       QTransform().rotate(12),
       QImage::Format_ARGB32_Premultiplied,
       {"Turned", {20.3, 10.6}, 12, 400, kWhite}},
      {"scaled",
       QTransform::fromScale(1.5, 1.5),
       QImage::Format_ARGB32_Premultiplied,
       {"Scaled", {10.3, 10.6}, 12, 400, kWhite}},
      {"rgb32", QTransform(), QImage::Format_RGB32, {"Opaque image", {10.3, 10.6}, 12, 400, kRedHalf}},
      {"outlines", QTransform(), QImage::Format_ARGB32_Premultiplied, {"Big", {4.3, 2.6}, 60, 400, kGreen}},
      {"rightToLeft",
       QTransform(),
       QImage::Format_ARGB32_Premultiplied,
       {QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd 12"), {10.3, 10.6}, 12, 400, kWhite}},
  };
  for (const Leftover& leftover : leftovers) {
    SCOPED_TRACE(leftover.name);
    JovVisualTextPainter text;
    const Caption& caption = leftover.caption;
    const auto paint = [&](bool byQt, bool readBefore = false) {
      QImage image = ground(QSize(160, 90)).convertToFormat(leftover.format);
      QPainter canvas(&image);
      canvas.setRenderHint(QPainter::Antialiasing, true);
      canvas.setTransform(leftover.transform);
      canvas.setPen(QColor(250, 10, 200));
      canvas.setFont(text.font(7, 400));
      if (readBefore) {
        text.paint(canvas, JovVisualTextPainter::pixelsFor(canvas), caption.topLeft, caption.text, caption.color,
                   caption.fontSize, caption.weight);
      } else if (byQt) {
        const QFont font = text.font(caption.fontSize, caption.weight);
        canvas.setFont(font);
        canvas.setPen(caption.color);
        QStaticText laidOut(caption.text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), font);
        canvas.drawStaticText(caption.topLeft, laidOut);
      } else {
        text.paint(canvas, caption.topLeft, caption.text, caption.color, caption.fontSize, caption.weight);
      }
      return image;
    };
    const QImage expected = paint(true);
    const std::size_t before = JovVisualTextPainter::blendedLines();
    const QImage painted = paint(false);
    const QImage readBefore = paint(false, true);
    EXPECT_EQ(JovVisualTextPainter::blendedLines(), before);
    EXPECT_TRUE(painted == expected) << differences(painted, expected);
    EXPECT_TRUE(readBefore == expected) << differences(readBefore, expected);
  }
}

}  // namespace
}  // namespace kw
