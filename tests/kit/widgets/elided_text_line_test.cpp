#include "kit/widgets/elided_text_line.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "support/scoped_locale.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

// What a line just made for the text, font and width measures, shows and
// draws: the reference a kept line must match after any change.
struct Drawn {
  double natural = 0;
  QString shown;
  double shownWidth = 0;
  QImage pixels;
};

Drawn drawnBy(const ElidedTextLine& line, double width) {
  Drawn out{line.naturalWidth(), line.shownText(width), line.shownWidth(width),
            QImage(QSize(220, 24), QImage::Format_ARGB32_Premultiplied)};
  out.pixels.fill(Qt::black);
  QPainter painter(&out.pixels);
  painter.setPen(Qt::white);
  line.draw(painter, QPointF(2, 3), width);
  return out;
}

// The same, drawn before it is measured: a cut line measures its shown text
// only when asked.
Drawn drawnFirstBy(const ElidedTextLine& line, double width) {
  Drawn out;
  out.pixels = QImage(QSize(220, 24), QImage::Format_ARGB32_Premultiplied);
  out.pixels.fill(Qt::black);
  {
    QPainter painter(&out.pixels);
    painter.setPen(Qt::white);
    line.draw(painter, QPointF(2, 3), width);
  }
  out.shownWidth = line.shownWidth(width);
  out.shown = line.shownText(width);
  out.natural = line.naturalWidth();
  return out;
}

Drawn fresh(const QString& text, const QFont& font, double width) {
  ElidedTextLine line;
  line.setText(text, font);
  return drawnBy(line, width);
}

void expectSame(const Drawn& kept, const Drawn& made, const QString& what) {
  EXPECT_EQ(kept.natural, made.natural) << what.toStdString();
  EXPECT_EQ(kept.shown, made.shown) << what.toStdString();
  EXPECT_EQ(kept.shownWidth, made.shownWidth) << what.toStdString();
  EXPECT_TRUE(kept.pixels == made.pixels) << what.toStdString();
}

// One line handed one change after another (text, font, width) keeps what it
// measured and shaped only while they stay: after each change it shows,
// measures and draws what a line made for the new text, font and width does.
TEST(ElidedTextLineTest, KeptLineMatchesAFreshOneAfterEachChange) {
  struct Step {
    const char* what;
    QString text;
    QFont font;
    double width;
  };
  const QString longText = QStringLiteral("Cross margin mode: 10x and more words");
  const std::vector<Step> steps = {
      {"first text", QStringLiteral("61,234.56 USDT"), kitFont(12, 400), 200},
      {"same again", QStringLiteral("61,234.56 USDT"), kitFont(12, 400), 200},
      {"narrower: cut", QStringLiteral("61,234.56 USDT"), kitFont(12, 400), 40},
      {"wide again: whole", QStringLiteral("61,234.56 USDT"), kitFont(12, 400), 200},
      {"new text", QStringLiteral("7.5 USDT"), kitFont(12, 400), 200},
      {"new font", QStringLiteral("7.5 USDT"), kitFont(11, 400), 200},
      {"bolder font", QStringLiteral("7.5 USDT"), kitFont(11, 600), 200},
      {"long text cut", longText, kitFont(11, 600), 90},
      {"long text cut narrower", longText, kitFont(11, 600), 60},
      {"long text whole", longText, kitFont(11, 600), 219},
      {"trailing space", QStringLiteral("7.5 "), kitFont(12, 400), 200},
      {"empty", QString(), kitFont(12, 400), 200},
      {"back to a number", QStringLiteral("-0.0123%"), kitFont(12, 400), 200},
  };
  ElidedTextLine kept;
  ElidedTextLine drawnFirst;
  for (const Step& step : steps) {
    kept.setText(step.text, step.font);
    drawnFirst.setText(step.text, step.font);
    const Drawn made = fresh(step.text, step.font, step.width);
    expectSame(drawnBy(kept, step.width), made, QString::fromUtf8(step.what));
    expectSame(drawnFirstBy(drawnFirst, step.width), made, QString::fromUtf8(step.what) + " (drawn first)");
  }
}

// A line whose text follows the language is handed the new words on a
// switch and then shows them as a fresh line does.
TEST(ElidedTextLineTest, KeptLineMatchesAFreshOneAfterALanguageSwitch) {
  Translation::ensureRegistered();
  test::ScopedLocale locale(kLocaleEnUs);
  const QString key = QStringLiteral("cross_margin_mode_label");
  const QFont font = kitFont(10, 400);
  ElidedTextLine kept;
  kept.setText(tr(key), font);
  const Drawn english = drawnBy(kept, 200);
  expectSame(english, fresh(tr(key), font, 200), QStringLiteral("English"));
  Translations::instance().setLocale(kLocaleZhCn);
  kept.setText(tr(key), font);
  const Drawn chinese = drawnBy(kept, 200);
  expectSame(chinese, fresh(tr(key), font, 200), QStringLiteral("Chinese"));
  EXPECT_NE(english.shown, chinese.shown);
  expectSame(drawnBy(kept, 20), fresh(tr(key), font, 20), QStringLiteral("Chinese, cut"));
}

// A line takes its width from the shaping that draws it: over fonts, sizes
// and texts (Latin, Chinese, digits, spaces at either end, a tab), whole and
// cut, it measures what the font's metrics measure, cuts where they cut and
// draws the pixels a static text of the shown words draws.
TEST(ElidedTextLineTest, WidthFromItsShapingMatchesTheFontMetrics) {
  const std::vector<QString> texts = {
      QStringLiteral("61,234.56 USDT"),
      QStringLiteral("-0.0123%"),
      QStringLiteral("1234567890"),
      QStringLiteral("BTCUSDT Perpetual"),
      QStringLiteral("Cross margin mode: 10x and more words"),
      QString::fromUtf8("\xe5\x85\xa8\xe4\xbb\x93 \xe5\xa4\x9a\xe5\xa4\xb4 20x"),
      QString::fromUtf8("\xe6\xad\xa2\xe7\x9b\x88\xe6\xad\xa2\xe6\x8d\x9f\xe5\xb7\xb2\xe8\xae\xbe\xe7\xbd\xae"),
      QStringLiteral("AV fi Wa ffl"),
      QStringLiteral(" leading space"),
      QStringLiteral("trailing space "),
      QStringLiteral("a\ttab"),
      QStringLiteral("--"),
      QStringLiteral("M"),
  };
  std::vector<QFont> fonts = {kitFont(10, 400),
                              kitFont(11, 600),
                              kitFont(12, 400),
                              kitFont(14, 500),
                              kitFont(17, 700),
                              QFont(QStringLiteral("DejaVu Sans"), 9),
                              QFont(QStringLiteral("DejaVu Serif"), 13)};
  for (const int size : {9, 13, 15}) {
    fonts.emplace_back(QStringLiteral("DejaVu Serif"));
    fonts.back().setPixelSize(size);
  }
  // Drawn where a table draws a cell: the painter moved to it, the line at a
  // point between pixels, on a screen of one pixel to the point or more, or
  // the painter turned.
  struct Place {
    double pixelRatio;
    double turn;
  };
  const auto drawnAt = [](const QFont& font, Place place, const auto& draw) {
    const double pixelRatio = place.pixelRatio;
    QImage pixels(QSize(240, 40) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(pixelRatio);
    pixels.fill(Qt::black);
    QPainter painter(&pixels);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.translate(7, 5);
    painter.rotate(place.turn);
    draw(painter, QPointF(3.3671875, 4.5078125));
    return pixels;
  };
  for (const QFont& font : fonts) {
    const QFontMetricsF metrics(font);
    for (const QString& text : texts) {
      const double advance = metrics.horizontalAdvance(text);
      for (const double width : {advance + 10, advance, advance - 0.5, advance / 2, 12.0}) {
        const QString what = QStringLiteral("%1 %2px %3 at %4")
                                 .arg(font.family())
                                 .arg(font.pixelSize() > 0 ? font.pixelSize() : font.pointSize())
                                 .arg(text)
                                 .arg(width);
        const QString shown = advance > width ? metrics.elidedText(text, Qt::ElideRight, width) : text;
        Drawn old{advance, shown, metrics.horizontalAdvance(shown),
                  QImage(QSize(220, 24), QImage::Format_ARGB32_Premultiplied)};
        old.pixels.fill(Qt::black);
        QStaticText staticText;
        staticText.setTextFormat(Qt::PlainText);
        staticText.setText(shown);
        staticText.prepare(QTransform(), font);
        {
          QPainter painter(&old.pixels);
          painter.setPen(Qt::white);
          painter.setFont(font);
          if (!shown.isEmpty()) painter.drawStaticText(QPointF(2, 3), staticText);
        }
        ElidedTextLine measuredFirst;
        measuredFirst.setText(text, font);
        expectSame(drawnBy(measuredFirst, width), old, what);
        for (const Place place : {Place{1, 0}, Place{1.5, 0}, Place{2, 0}, Place{1, 3}}) {
          const QImage oldMoved = drawnAt(font, place, [&](QPainter& painter, QPointF at) {
            if (!shown.isEmpty()) painter.drawStaticText(at, staticText);
          });
          EXPECT_TRUE(
              drawnAt(font, place, [&](QPainter& painter, QPointF at) { measuredFirst.draw(painter, at, width); }) ==
              oldMoved)
              << what.toStdString() << " (moved, " << place.pixelRatio << " pixels to the point, turned " << place.turn
              << ")";
          if (!shown.isEmpty()) {
            EXPECT_FALSE(oldMoved == drawnAt(font, place, [](QPainter&, QPointF) {})) << what.toStdString();
          }
        }
        ElidedTextLine drawnFirst;
        drawnFirst.setText(text, font);
        expectSame(drawnFirstBy(drawnFirst, width), old, what + QStringLiteral(" (drawn first)"));
      }
    }
  }
}

}  // namespace
}  // namespace kw
