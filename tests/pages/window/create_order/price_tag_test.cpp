#include "pages/window/create_order/widgets/price_tag.h"

#include "common/i18n/translation.h"
#include "kit/widgets/kit_test_support.h"
#include "pages/window/create_order/widgets/futures_price_tags.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <gtest/gtest.h>

namespace kw {
namespace {

using detail::PriceTagPainter;

TEST(PriceTagText, NormalisesThePriceText) {
  const std::pair<const char*, const char*> cases[] = {
      {"100.5", "100.50"}, {"100", "100.00"}, {"0.000123", "0.000123"}, {"", "--"}, {"7.0", "7.00"}, {"1.25", "1.25"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(normalizePriceText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
  }
}

TEST(PriceTagText, SetsTheLastTwoDecimalsLarge) {
  using Runs = std::vector<PriceSpanRun>;
  EXPECT_EQ(buildPriceSpan(QStringLiteral("67234.56")),
            (Runs{{QStringLiteral("67234."), 12, 400}, {QStringLiteral("56"), 22, 400}}));
  EXPECT_EQ(buildPriceSpan(QStringLiteral("0.012345")),
            (Runs{{QStringLiteral("0."), 12, 400}, {QStringLiteral("0123"), 12, 400}, {QStringLiteral("45"), 20, 200}}));
  EXPECT_EQ(buildPriceSpan(QStringLiteral("--")), (Runs{{QStringLiteral("--"), 12, 400}}));
  EXPECT_EQ(buildPriceSpan(QStringLiteral("100")), (Runs{{QStringLiteral("100"), 12, 400}}));
}

// The outline of a 150 x 42 tag: a 42-pixel slant on the inner edge, curved
// outer corners.
TEST(PriceTagShape, TheOutlineHasItsSlantAndCorners) {
  const QSizeF size(150, 42);
  EXPECT_EQ(PriceTagPainter::slantOf(size), 42);
  EXPECT_EQ(PriceTagPainter::slantOf(QSizeF(40, 42)), 34);  // kept 6 px short of the width
  const QPainterPath left = PriceTagPainter::buildPath(size, PriceTagDirection::left);
  const QPainterPath right = PriceTagPainter::buildPath(size, PriceTagDirection::right);
  struct Case {
    QPointF point;
    bool inLeft;
    bool inRight;
  };
  const Case cases[] = {
      {{140, 30}, false, true},  // the left tag's slanted edge passes x = 120 at that height
      {{100, 30}, true, true},
      {{119, 30}, true, true},
      {{10, 30}, true, false},  // the right tag's slanted edge passes x = 30 there
      {{0.6, 0.6}, false, false},  // a curved corner of the left tag; the right tag's slant
      {{149.4, 41.4}, false, false},
      {{149, 0.6}, true, false},  // the right tag's curved corner, the left's straight one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(left.contains(c.point), c.inLeft) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(right.contains(c.point), c.inRight) << c.point.x() << "," << c.point.y();
  }
}

TEST(PriceTagShape, HitsEveryPointBeforeItsFirstPaintThenOnlyItsOutline) {
  PriceTagPainter painter({KitColor::fixed(Qt::blue), KitColor::fixed(Qt::darkBlue)}, PriceTagDirection::left);
  EXPECT_TRUE(painter.hitTest({140, 30}));
  EXPECT_TRUE(painter.hitTest({-50, 500}));
  QImage image(150, 42, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  painter.paint(p, QSizeF(0, 42));  // nothing painted at no width
  EXPECT_TRUE(painter.hitTest({140, 30}));
  painter.paint(p, QSizeF(150, 42));
  EXPECT_FALSE(painter.hitTest({140, 30}));
  EXPECT_TRUE(painter.hitTest({100, 30}));
}

TEST(PriceTagShape, RepaintsThePlateOnlyForANewDirectionOrGradient) {
  const KitGradient blue{KitColor::fixed(Qt::blue), KitColor::fixed(Qt::darkBlue)};
  const KitGradient red{KitColor::fixed(Qt::red), KitColor::fixed(Qt::darkRed)};
  const PriceTagPainter base(blue, PriceTagDirection::left);
  EXPECT_FALSE(PriceTagPainter(blue, PriceTagDirection::left).shouldRepaint(base));
  EXPECT_TRUE(PriceTagPainter(red, PriceTagDirection::left).shouldRepaint(base));
  EXPECT_TRUE(PriceTagPainter(blue, PriceTagDirection::right).shouldRepaint(base));

  // A new price redraws the text over the kept plate.
  PriceTag tag({.priceText = QStringLiteral("100.50"), .gradient = blue});
  tag.resize(150, 42);
  (void)testing::renderAt(tag);
  tag.setOptions({.priceText = QStringLiteral("101.25"), .gradient = blue});
  (void)testing::renderAt(tag);
  EXPECT_EQ(tag.plateRenders(), 1);
  tag.setOptions({.priceText = QStringLiteral("101.25"), .gradient = red});
  (void)testing::renderAt(tag);
  EXPECT_EQ(tag.plateRenders(), 2);
}

TEST(PriceTagLabel, ABlankLabelShowsNothing) {
  test::ScopedLocale locale{kLocaleEnUs};
  for (const char* label : {"", "   "}) {
    PriceTag tag({.label = QString::fromLatin1(label)});
    EXPECT_TRUE(tag.shownLabel().isEmpty()) << "'" << label << "'";
  }
  EXPECT_EQ(PriceTag({.label = QStringLiteral(" buy_to_open_long ")}).shownLabel(), QStringLiteral("Buy"));
}

// The pair: a press inside a tag's outline gives its direction; the 7 px
// slanted gap between them gives none; narrow tags that overlap split at
// the buy tag's slanted edge.
TEST(FuturesPriceTagsHit, PressesMapToDirections) {
  struct Case {
    double width;
    QPointF point;
    std::optional<int> direction;
  };
  // 370 wide: tags 202.5 wide, the sell tag from 167.5; at y = 21 the buy
  // edge passes 181.5 and the sell edge 188.5.
  const Case cases[] = {
      {370, {20, 21}, 0},   {370, {181, 21}, 0},  {370, {185, 21}, std::nullopt}, {370, {205, 1}, std::nullopt},
      {370, {189, 21}, 1},  {370, {360, 21}, 1},  {370, {370.5, 21}, std::nullopt},
      // 40 wide: tags 37.5 wide with a 31.5 slant overlap; the overlap is the buy tag.
      {40, {5, 21}, 0},     {40, {35, 21}, 1},    {40, {20, 21}, 0},             {40, {20, 40}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FuturesPriceTags::directionAt(c.point, c.width), c.direction)
        << c.width << " at " << c.point.x() << "," << c.point.y();
  }
}

// The tags at their own size and narrow, in both languages.
TEST(PriceTagGolden, TheBuyAndSellTags) {
  struct Shot {
    const char* name;
    int width;
    const char* buy;
    const char* sell;
  };
  const Shot shots[] = {{"tags_370", 370, "67234.56", "67234.55"}, {"tags_narrow", 200, "0.012345", "--"}};
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    const test::ScopedLocale shown(locale);
    const QString language = locale == kLocaleEnUs ? QStringLiteral("_en") : QStringLiteral("_zh");
    for (const Shot& shot : shots) {
      QWidget ground;
      ground.resize(shot.width, FuturesPriceTags::kHeight);
      QPalette palette = ground.palette();
      palette.setColor(QPalette::Window, KitColor(KitColorRole::raised).resolve());
      ground.setPalette(palette);
      ground.setAutoFillBackground(true);
      auto* tags = new FuturesPriceTags({.buyPrice = QString::fromLatin1(shot.buy),
                                         .sellPrice = QString::fromLatin1(shot.sell)},
                                        &ground);
      tags->setGeometry(0, 0, shot.width, FuturesPriceTags::kHeight);
      EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(ground), QStringLiteral("pages/window/create_order/golden"),
                                           QString::fromLatin1(shot.name) + language));
    }
  }
}

}  // namespace
}  // namespace kw
