#include "jov_view_chart/renderer/chart_text_painter.h"

#include "jov_view_chart/paint_fixtures.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

// The text drawn by the chart's text painter beside QPainter::drawText of
// the same font, pen and baseline, at a top left off the pixel grid. The
// painter's picture is its second of the text, as on a frame after the
// first, where a text comes from the glyphs it kept.
struct Drawn {
  QImage painted;
  QImage drawn;
};

Drawn paintedAndDrawn(
    const ChartTextLayout& text, QPointF topLeft, const std::function<void(QPainter&)>& setUp = [](QPainter&) {}) {
  Drawn out{test::chartImage(200, 60), test::chartImage(200, 60)};
  for (int frame = 0; frame < 2; ++frame) {
    out.painted = test::chartImage(200, 60);
    QPainter painter(&out.painted);
    test::prepare(painter);
    setUp(painter);
    ChartTextPainter::paint(painter, text, topLeft);
  }
  {
    QPainter painter(&out.drawn);
    test::prepare(painter);
    setUp(painter);
    painter.setFont(text.font);
    painter.setPen(text.color);
    double baseline = topLeft.y() + text.ascent;
    for (const QString& line : text.text.split(u'\n')) {
      painter.drawText(QPointF(topLeft.x(), baseline), line);
      baseline += text.lineHeight;
    }
  }
  return out;
}

// Texts keep their shapes from frame to frame: drawn again, at any place,
// in another size or weight, or from another direction, they still come
// out as drawText draws them.
TEST(ChartTextPainterTest, TextsShapedBeforeComeOutAsDrawTextDrawsThem) {
  const ChartTextPainter text;
  const QColor axisColor = QColor::fromRgba(0x6AFFFFFF);
  const QPointF places[] = {{10, 5}, {10.3, 5.71}, {57.5, 20.25}, {3.999, 30.5}};
  const std::pair<double, int> fonts[] = {{10, ChartTextPainter::kNormal},
                                          {11, ChartTextPainter::kSemiBold},
                                          {11, ChartTextPainter::kNormal},
                                          {13.4, ChartTextPainter::kNormal}};
  for (const QString& shown :
       {QStringLiteral("42,370.00"), QStringLiteral("02:10"), QStringLiteral("3月12日"), QStringLiteral("VOL 1.23K"),
        QStringLiteral("12 שלום"), QStringLiteral("2024-03-02\n01:31")}) {
    for (const auto& [size, weight] : fonts) {
      for (const QPointF& at : places) {
        const Drawn out = paintedAndDrawn(text.layout(shown, size, axisColor, weight), at);
        EXPECT_TRUE(out.painted == out.drawn) << shown.toStdString() << " at " << size << " px, " << weight;
      }
    }
  }
  const ChartTextLayout price = text.layout(QStringLiteral("42,370.00"), 10, Qt::white);
  const std::function<void(QPainter&)> painters[] = {
      [](QPainter& p) { p.translate(0.37, 2); },
      [](QPainter& p) { p.scale(2, 2); },
      [](QPainter& p) { p.setLayoutDirection(Qt::RightToLeft); },
      [](QPainter& p) { p.setLayoutDirection(Qt::LeftToRight); },
  };
  for (const auto& setUp : painters) {
    const Drawn out = paintedAndDrawn(price, QPointF(12.25, 4.5), setUp);
    EXPECT_TRUE(out.painted == out.drawn);
  }
}

// The application's font fills in what a chart font leaves open (here its
// letter spacing): once it changes, no text keeps the shape it had before.
TEST(ChartTextPainterTest, AnotherApplicationFontReshapesTheTexts) {
  const ChartTextLayout text = ChartTextPainter().layout(QStringLiteral("42,370.00"), 12, Qt::white);
  const Drawn before = paintedAndDrawn(text, QPointF(10.5, 5));
  ASSERT_TRUE(before.painted == before.drawn);
  const QFont original = QGuiApplication::font();
  QFont spaced = original;
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  QGuiApplication::setFont(spaced);
  const Drawn after = paintedAndDrawn(text, QPointF(10.5, 5));
  QGuiApplication::setFont(original);
  EXPECT_FALSE(after.drawn == before.drawn) << "the application's font sets the text as before";
  EXPECT_TRUE(after.painted == after.drawn);
}

}  // namespace
}  // namespace kw
