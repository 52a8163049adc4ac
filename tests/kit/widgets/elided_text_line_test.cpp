#include "kit/widgets/elided_text_line.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "support/scoped_locale.h"

#include <QImage>
#include <QPainter>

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

}  // namespace
}  // namespace kw
