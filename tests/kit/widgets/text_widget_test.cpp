/*
 * Checks the text widget and the font helpers beneath it: how many lines a text takes at a width,
 * when a key is translated, which option changes alter the measures, and whether a painted line
 * equals what drawText gives. A case fills an options struct, builds a widget, resizes it and then
 * reads shown lines, height or a rendering. The fixture fixes US English first, because the
 * language decides both the strings and their widths. Expected heights and pixels are computed in
 * the test from the same fonts, not stored.
 */
#include "kit/widgets/text_widget.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/kit_test_support.h"
#include "support/scoped_locale.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

namespace kw {
namespace {

// The locale is set when the fixture is constructed, before SetUp registers the translations, and
// lasts until the fixture is destroyed after the test.
class TextWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }
  test::ScopedLocale locale_{kLocaleEnUs};
};

// Wider than every width it is laid out at here, 100 to 151 pixels, so wrapping, clipping and
// eliding all take effect.
const QString kLong = QStringLiteral(
    "The order could not be placed because the exchange rejected the price as outside the allowed band");

struct LayoutCase {
  const char* name;
  TextWidgetOptions options;
  int width;
  int lines;      // -1: more than one, as many as the width needs
  bool ellipsis;  // the last line ends in "…"
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of LayoutCase;
// without it a failure would print the struct as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TextLayoutTest : public TextWidgetTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(TextLayoutTest, LinesAtAWidth) {
  const LayoutCase& c = GetParam();
  TextWidget text(c.options);
  text.resize(c.width, 200);
  const QStringList lines = text.shownLines();
  // How many lines the text needs depends on the font's metrics, so such a case asks only for more
  // than one.
  if (c.lines < 0) {
    ASSERT_GT(lines.size(), 1) << lines.join(u'|').toStdString();
  } else {
    ASSERT_EQ(lines.size(), c.lines) << lines.join(u'|').toStdString();
  }
  // QStringList::last() must not be called on an empty list, which the cases with no lines return.
  if (!lines.isEmpty()) {
    EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.ellipsis) << lines.last().toStdString();
  }
  // The height is the lines shown, no more.
  const double lineHeight = QFontMetricsF(text.textFont()).height();
  // No lines give an expected height of 0. The tolerance of one pixel allows for rounding of the
  // fractional line height.
  EXPECT_NEAR(text.resizeGetHeight(c.width), lines.size() * lineHeight, 1.0);
  for (const QString& line : lines) {
    // A clipped line without wrapping is reported whole and may be wider than the widget, so only
    // wrapped or ellipsised lines are held to the width.
    if (c.ellipsis || c.options.softWrap) {
      EXPECT_LE(QFontMetricsF(text.textFont()).horizontalAdvance(line), c.width + 0.5) << line.toStdString();
    }
  }
}

// Options left out keep their defaults, so these cases also rely on wrapping being on by default.
// Without a name generator gtest numbers the cases, which is why their names may hold spaces. In
// the hard break case \r\n counts as one break: three lines, not four.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLayoutTest,
    ::testing::Values(
        LayoutCase{"empty", {.text = QString()}, 100, 0, false},
        LayoutCase{"one word fits", {.text = QStringLiteral("BTCUSDT")}, 200, 1, false},
        LayoutCase{"wraps at the width", {.text = kLong}, 150, -1, false},
        LayoutCase{"two lines then an ellipsis",
                   {.text = kLong, .maxLines = 2, .overflow = TextOverflow::ellipsis},
                   150, 2, true},
        LayoutCase{"two lines clipped", {.text = kLong, .maxLines = 2}, 150, 2, false},
        LayoutCase{"no wrap, ellipsised to the width",
                   {.text = kLong, .softWrap = false, .overflow = TextOverflow::ellipsis},
                   120, 1, true},
        LayoutCase{"no wrap, clipped whole", {.text = kLong, .softWrap = false}, 120, 1, false},
        LayoutCase{"hard breaks without wrap", {.text = QStringLiteral("Price\nAmount\r\nTotal"), .softWrap = false},
                   120, 3, false},
        LayoutCase{"a line that fits keeps no ellipsis",
                   {.text = QStringLiteral("OK"), .maxLines = 1, .overflow = TextOverflow::ellipsis},
                   120, 1, false},
        LayoutCase{"Chinese wraps between characters",
                   {.text = QStringLiteral("网络不可用请稍后再试网络不可用请稍后再试")},
                   60, -1, false},
        LayoutCase{"very long text, three lines",
                   {.text = QString(20000, QLatin1Char('x')), .maxLines = 3, .overflow = TextOverflow::ellipsis},
                   100, 3, true},
        LayoutCase{"maxLines 0 shows nothing", {.text = kLong, .maxLines = 0}, 100, 0, false}));

TEST_F(TextWidgetTest, TranslatesKeysShowsOtherTextsAsTheyAreAndEmptyTakesNoSpace) {
  TextWidget key(TextWidgetOptions{.text = QStringLiteral("confirm")});
  EXPECT_EQ(key.text(), "Confirm");
  TextWidget plain(TextWidgetOptions{.text = QStringLiteral("no_such_key_here")});
  EXPECT_EQ(plain.text(), "no_such_key_here");
  TextWidget empty(TextWidgetOptions{});
  EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
  EXPECT_EQ(empty.minimumSizeHint(), QSize(0, 0));
  EXPECT_EQ(empty.resizeGetHeight(300), 0);
}

// Data that happens to equal a key (a name, a typed text) is shown as given;
// the same text as a key still translates.
TEST_F(TextWidgetTest, ALiteralTextEqualToAKeyIsShownAsGiven) {
  TextWidget data(TextWidgetOptions{.text = QStringLiteral("confirm"), .literal = true});
  EXPECT_EQ(data.text(), "confirm");
  TextWidget key(TextWidgetOptions{.text = QStringLiteral("confirm")});
  EXPECT_EQ(key.text(), "Confirm");
  // Only the flag differs in these options, so the widget must notice it although the stored text
  // stays the same.
  TextWidgetOptions asKey = data.options();
  asKey.literal = false;
  data.setOptions(asKey);
  EXPECT_EQ(data.text(), "Confirm") << "turning the flag off shows the translation";
}

// Characters no font has, lone surrogates and control characters draw as
// whatever the font has for them, and never break the layout.
TEST_F(TextWidgetTest, UnknownGlyphsAndBrokenTextStillLayOut) {
  // The space after each \x escape also ends it: without the one before "end", its e would be read
  // as another hex digit.
  const QString odd = QString::fromUtf16(u"\xD800 \xFFFF \x0007 \U0010FFFD \xE5CD end");
  TextWidget text(TextWidgetOptions{.text = odd, .maxLines = 1, .overflow = TextOverflow::ellipsis});
  text.resize(60, 20);
  EXPECT_EQ(text.shownLines().size(), 1);
  EXPECT_GT(text.resizeGetHeight(60), 0);
  EXPECT_FALSE(testing::renderAt(text).isNull());
}

TEST_F(TextWidgetTest, TheButtonLabelIs14At500UnderTheGivenSizeAndNeverWraps) {
  const TextWidgetOptions label = TextWidget::button(KitColorRole::strongText, QStringLiteral("save"), 13);
  // The style keeps the base size of 14 and the given 13 goes into size; the font further down
  // shows that size wins over the style.
  EXPECT_EQ(label.style.size, 14);
  EXPECT_EQ(label.style.weight, 500);
  EXPECT_EQ(label.size, 13);
  EXPECT_FALSE(label.softWrap);
  TextWidget text(label);
  EXPECT_EQ(text.textFont().pixelSize(), 13);
  EXPECT_EQ(text.textFont().family(), kKitFontFamily);
  EXPECT_FALSE(text.hasHeightForWidth());
}

TEST_F(TextWidgetTest, OptionsThatOnlyRecolourKeepTheMeasuresAndEqualOptionsChangeNothing) {
  TextWidget text(TextWidgetOptions{.text = QStringLiteral("close_label")});
  const QSize measured = text.sizeHint();
  TextWidgetOptions next = text.options();
  next.color = KitColorRole::accent;
  text.setOptions(next);
  EXPECT_EQ(text.textColor(), KitPalette::dark()[KitColorRole::accent]);
  EXPECT_EQ(text.sizeHint(), measured);
  // next still carries the accent colour; the larger size is what must make the widget measure
  // again.
  next.size = 20;
  text.setOptions(next);
  EXPECT_GT(text.sizeHint().height(), measured.height());
}

// Debian ships the family at 400 and 700 only.
TEST(KitFontTest, WeightsTakeTheNearestInstalledOne) {
  ASSERT_TRUE(QFontDatabase::families().contains(kKitFontFamily)) << "fonts-noto-cjk is missing";
  // 500 is 100 away from 400 and 200 from 700, so it takes 400; 600 is nearer to 700.
  const std::pair<int, int> cases[] = {{100, 400}, {400, 400}, {500, 400}, {600, 700}, {700, 700}, {900, 700}};
  for (const auto& [asked, used] : cases) EXPECT_EQ(kitInstalledWeight(asked), used) << asked;
  EXPECT_EQ(kitFont(12.4, 600).pixelSize(), 12);
  // QFont refuses pixel sizes of zero or less, so the size is held at 1 at least.
  EXPECT_EQ(kitFont(-3, 400).pixelSize(), 1);
}

// A line drawn from the glyphs kept from its first paint draws the pixels
// drawText draws for its text where the line stands: over sizes and weights,
// texts in Latin, Chinese and digits (spaces at either end, a tab), aligned
// left, centred (between pixels) and right, whole and cut, drawn twice, at
// one pixel to the point and more.
TEST_F(TextWidgetTest, KeptGlyphsDrawWhatDrawTextDraws) {
  struct Font {
    double size;
    int weight;
  };
  const std::vector<QString> texts = {
      QStringLiteral("61,234.56 USDT"), QStringLiteral("Main account 02"),
      QStringLiteral("-0.0123%"),       QString::fromUtf8("\xe4\xb8\xbb\xe8\xb4\xa6\xe6\x88\xb7 A1"),
      QStringLiteral(" spaced "),       QStringLiteral("a\ttab"),
      QStringLiteral("AV fi Wa ffl"),   kLong};
  for (const Font f : {Font{10, 400}, Font{11, 600}, Font{12, 400}, Font{13.5, 500}, Font{16, 700}}) {
    const QFont font = kitFont(f.size, f.weight);
    const QFontMetricsF metrics(font);
    for (const QString& text : texts) {
      for (const TextAlign align : {TextAlign::left, TextAlign::center, TextAlign::right}) {
        for (const double pixelRatio : {1.0, 1.5, 2.0}) {
          const QString what = QStringLiteral("%1px %2 \"%3\" align %4 at %5")
                                   .arg(f.size)
                                   .arg(f.weight)
                                   .arg(text)
                                   .arg(int(align))
                                   .arg(pixelRatio);
          TextWidget widget({.text = text,
                             .literal = true,
                             .color = KitColor::fixed(Qt::white),
                             .size = f.size,
                             .weight = f.weight,
                             .maxLines = 1,
                             .softWrap = false,
                             .overflow = TextOverflow::ellipsis,
                             .textAlign = align});
          const QSize size(151, 30);
          widget.resize(size);
          const auto blank = [&] {
            // The image is in device pixels, 227 by 45 at a ratio of 1.5, while painting stays in
            // the widget's units.
            QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(pixelRatio);
            image.fill(Qt::black);
            return image;
          };
          // The line as drawText draws it, placed as the widget places it.
          QString shown = text;
          QTextLayout layout(text, font);
          layout.beginLayout();
          QTextLine line = layout.createLine();
          // Wide enough that the line is not broken, so its natural width is that of the whole
          // text.
          line.setLineWidth(1e7);
          double width = line.naturalTextWidth();
          layout.endLayout();
          if (width > size.width()) {
            shown = metrics.elidedText(text, Qt::ElideRight, size.width());
            width = metrics.horizontalAdvance(shown);
          }
          const double slack = size.width() - width;
          // For a text 100 wide the slack is 51: x is 0, 25.5 or 51.
          const double x = align == TextAlign::left ? 0 : align == TextAlign::right ? slack : slack / 2;
          QImage expected = blank();
          {
            QPainter painter(&expected);
            painter.setFont(font);
            painter.setPen(Qt::white);
            // A QPointF gives the baseline, so the ascent puts the top of the line at 0.
            painter.drawText(QPointF(x, metrics.ascent()), shown);
          }
          // The first paint makes the glyphs the second one reuses; both must match.
          for (int paint = 0; paint < 2; ++paint) {
            QImage drawn = blank();
            // Without DrawWindowBackground the black of the image stays as the ground.
            widget.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_TRUE(drawn == expected) << what.toStdString() << " paint " << paint;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kw
