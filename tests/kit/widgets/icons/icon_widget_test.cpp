/*
 * Checks how icons load, retry, take colour and draw, by rendering them to images and looking at
 * pixels. Files come from a fake bundle that counts reads per path and can hold, fail or replace
 * an answer, and retries run on a manual clock. Building an icon starts its read, so a test
 * arranges the bundle first, unless it wants that first read to fail. Retry timers exist only
 * while the icon is shown.
 */
#include "kit/widgets/icons/icon_widget.h"

#include "foundation/scheduler.h"
#include "kit/widgets/icons/safe_svg_asset.h"
#include "kit/widgets/kit_test_support.h"

#include <memory>

namespace kw {
namespace {

// The square covers 2 to 8 of a 10 unit box, leaving a clear margin. At size 10 pixel (5, 5) is
// covered and (0, 0) is not; at size 20 the square spans 4 to 16.
const QByteArray kGreenSquare =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect x='2' y='2' width='6' height='6' "
    "fill='#00ff00'/></svg>";

// The bundle makes itself the current one when built and clears that when destroyed. The icons are
// locals of each test, so they are gone before the bundle and the clock.
class IconWidgetTest : public ::testing::Test {
 protected:
  testing::FakeAssetBundle bundle_;
  ScopedManualTime time_;
};

TEST_F(IconWidgetTest, IconsOfOneNewPathShareOneReadAndALaterOneDrawsAtOnce) {
  // Held answers keep the first read open while the second icon asks for the same path; otherwise
  // the two requests would not overlap.
  bundle_.holdAnswers = true;
  const QString path = QStringLiteral("assets/svg/close.svg");
  std::unique_ptr<IconWidget> first(IconWidget::svg(path, {.size = 12}));
  std::unique_ptr<IconWidget> second(IconWidget::svg(path, {.size = 16}));
  EXPECT_EQ(bundle_.reads.value(path), 1);
  EXPECT_EQ(detail::SafeSvgAsset::pendingLoadCount(), 1);
  EXPECT_FALSE(first->isLoaded());
  EXPECT_EQ(first->size(), QSize(12, 12)) << "the box is kept while it loads";

  bundle_.releaseAll();
  // No event loop turn comes between the release and this check, so the icons have to be loaded by
  // the time releaseAll() returns.
  EXPECT_TRUE(first->isLoaded());
  EXPECT_TRUE(second->isLoaded());
  EXPECT_EQ(detail::SafeSvgAsset::pendingLoadCount(), 0);

  std::unique_ptr<IconWidget> later(IconWidget::svg(path, {.size = 10}));
  // holdAnswers is still on, so a fresh read would be stuck here. Being loaded proves that the
  // picture came from what the earlier read left behind.
  EXPECT_TRUE(later->isLoaded()) << "drawn in the frame it is built";
  EXPECT_GT(testing::paintedPixels(testing::renderAt(*later)), 0);
  EXPECT_EQ(bundle_.reads.value(path), 1);
}

TEST_F(IconWidgetTest, AMissingAssetIsReadAgainOnTheRetryScheduleThenNeverAndANewPathStartsOver) {
  const QString path = QStringLiteral("assets/svg/not_packed.svg");
  std::unique_ptr<IconWidget> icon(IconWidget::svg(path, {.size = 16}));
  ASSERT_NE(icon->picture(), nullptr);
  EXPECT_EQ(time_->pendingCount(), 0u) << "not shown yet: no timer";
  icon->show();
  EXPECT_EQ(bundle_.reads.value(path), 1);
  int expected = 1;
  for (qint64 delay : detail::SafeSvgAsset::kRetryDelaysMs) {
    // Stopping one millisecond short and then adding it pins each retry to its exact delay. Each
    // pass ends at the moment of a read, so the next delay counts from zero.
    time_->advance(delay - 1);
    EXPECT_EQ(bundle_.reads.value(path), expected) << "not before " << delay << " ms";
    time_->advance(1);
    EXPECT_EQ(bundle_.reads.value(path), ++expected) << "after " << delay << " ms";
  }
  time_->advance(60'000);
  EXPECT_EQ(bundle_.reads.value(path), 6) << "the first read and five retries";
  EXPECT_EQ(time_->pendingCount(), 0u);
  EXPECT_EQ(icon->size(), QSize(16, 16));
  EXPECT_EQ(testing::paintedPixels(testing::renderAt(*icon)), 0);

  // A new path has retries of its own.
  const QString other = QStringLiteral("assets/svg/also_missing.svg");
  IconWidgetOptions next = icon->options();
  next.assetPath = other;
  icon->setOptions(next);
  // The new path's first read has already failed inside setOptions(), so attempt 1 is the one now
  // waiting. It is due after 120 ms and the one after it 300 ms later.
  EXPECT_EQ(icon->picture()->retryAttempt(), 1);
  time_->advance(120);
  EXPECT_EQ(bundle_.reads.value(other), 2);

  // Hidden: the next read waits, then comes its full delay after showing.
  icon->hide();
  EXPECT_EQ(time_->pendingCount(), 0u);
  // The ten seconds spent hidden do not count towards the 300 ms: after show() a wait of 299 ms
  // still brings no read.
  time_->advance(10'000);
  EXPECT_EQ(bundle_.reads.value(other), 2);
  icon->show();
  time_->advance(299);
  EXPECT_EQ(bundle_.reads.value(other), 2);
  time_->advance(1);
  EXPECT_EQ(bundle_.reads.value(other), 3);

  // Removed: its retry goes with it.
  icon.reset();
  EXPECT_EQ(time_->pendingCount(), 0u);
}

TEST_F(IconWidgetTest, AReadThatSucceedsOnARetryDraws) {
  const QString path = QStringLiteral("test/late.svg");
  std::unique_ptr<IconWidget> icon(IconWidget::svg(path, {.size = 10}));
  icon->show();
  EXPECT_FALSE(icon->isLoaded());
  // Adding the file does nothing by itself, as the first read has already failed; the retry at 120
  // ms is what finds it.
  bundle_.files.insert(path, kGreenSquare);
  time_->advance(120);
  EXPECT_TRUE(icon->isLoaded());
  EXPECT_EQ(time_->pendingCount(), 0u);
}

struct BadAsset {
  const char* name;
  QByteArray bytes;  // empty with fails false: an empty file
  bool fails;        // the read itself fails
  bool retried;      // read failures are tried again; bad bytes are not
};

// GoogleTest finds this overload by the argument's type and prints the short name in place of the
// raw bytes, which run past kMaxBytes in one case.
void PrintTo(const BadAsset& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from IconWidgetTest.
class BadAssetTest : public IconWidgetTest, public ::testing::WithParamInterface<BadAsset> {};

// Whatever is wrong with a file, the icon is an empty box of its size.
TEST_P(BadAssetTest, LeavesAnEmptyBox) {
  const BadAsset& c = GetParam();
  const QString path = QStringLiteral("test/") + QString::fromLatin1(c.name) + QStringLiteral(".svg");
  if (c.fails) {
    bundle_.failing.insert(path);
  } else {
    bundle_.files.insert(path, c.bytes);
  }
  std::unique_ptr<IconWidget> icon(IconWidget::svg(path, {.size = 20, .width = 30}));
  EXPECT_FALSE(icon->isLoaded());
  EXPECT_EQ(icon->size(), QSize(30, 20)) << "width alone: the height is the size";
  EXPECT_EQ(testing::paintedPixels(testing::renderAt(*icon)), 0);
  // A retry can be pending without a timer: this icon is not shown, so its wait has not begun.
  EXPECT_EQ(icon->picture()->isRetryPending(), c.retried);
  // Bytes that were read but cannot be drawn are still cached, in line with their not being
  // retried. A failed read or an empty file leaves nothing in the cache.
  EXPECT_EQ(detail::SafeSvgAsset::isCached(path), !c.fails && !c.bytes.isEmpty());
}

// An empty file counts as a read failure and is retried; the five cases after it hold bytes that
// another read would not improve. The oversized one is well formed, with kMaxBytes of filler in a
// comment, so its markup alone takes it over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAssetTest,
    ::testing::Values(
        BadAsset{"read_fails", {}, true, true}, BadAsset{"empty", {}, false, true},
        BadAsset{"truncated", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect", false, false},
        BadAsset{"not_svg", "\x89PNG\r\n\x1a\n not an svg", false, false},
        BadAsset{"no_view_box", "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='0'/>", false, false},
        BadAsset{"entity_expansion",
                 "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]>"
                 "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><text>&b;</text></svg>",
                 false, false},
        BadAsset{"oversized",
                 QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><!--") +
                     QByteArray(detail::SafeSvgAsset::kMaxBytes, 'x') + "--></svg>",
                 false, false}));

TEST_F(IconWidgetTest, AColouredIconIsThatColourWhereverItCoversAtRatioOneAndTwo) {
  bundle_.files.insert(QStringLiteral("test/green.svg"), kGreenSquare);
  std::unique_ptr<IconWidget> icon(
      IconWidget::svg(QStringLiteral("test/green.svg"), {.size = 10, .color = KitColorRole::accent}));
  for (qreal ratio : {1.0, 2.0}) {
    const QImage image = testing::renderAt(*icon, ratio);
    EXPECT_EQ(image.size(), QSize(10, 10) * ratio);
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), KitPalette::dark()[KitColorRole::accent].rgba());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  }
  // The colour is a palette entry: a new palette recolours the icon.
  testing::ScopedKitPalette light(testing::lightPalette());
  EXPECT_EQ(testing::renderAt(*icon).pixel(5, 5), testing::lightPalette()[KitColorRole::accent].rgba());
  // New options (another colour, another size) draw as an icon made with them.
  const detail::SafeSvgAssetOptions first = icon->picture()->options();
  // The first pair changes only the colour and the second only the size, so a failure tells which
  // change was not taken up.
  for (const auto& [color, size] : {std::pair{KitColorRole::fall, 10.0}, std::pair{KitColorRole::fall, 8.0}}) {
    detail::SafeSvgAssetOptions next = first;
    next.color = KitColor(color);
    next.width = next.height = size;
    icon->picture()->setOptions(next);
    // A widget built directly with the same options is the yardstick: the whole images must match,
    // so nothing may linger from the earlier options.
    detail::SafeSvgAsset fresh(next);
    EXPECT_EQ(testing::renderAt(*icon->picture()), testing::renderAt(fresh)) << size;
    // Pixel (4, 4) is covered at both sizes: the square spans 2 to 8 at size 10 and 1.6 to 6.4 at
    // size 8.
    EXPECT_EQ(testing::renderAt(*icon->picture()).pixel(4, 4), testing::lightPalette()[color].rgba()) << size;
  }
}

TEST_F(IconWidgetTest, AShadowIsABlurredBlackCopyOnePixelLowerUnderTheFilesOwnColours) {
  bundle_.files.insert(QStringLiteral("test/green.svg"), kGreenSquare);
  std::unique_ptr<IconWidget> icon(
      IconWidget::svg(QStringLiteral("test/green.svg"), {.size = 20, .enableShadow = true}));
  ASSERT_NE(icon->shadow(), nullptr);
  EXPECT_EQ(icon->shadow()->options().blurSigma, IconWidget::kShadowSigma);
  const QImage image = testing::renderAt(*icon);
  EXPECT_EQ(image.pixel(10, 10), 0xFF00FF00u) << "the top keeps the file's colours";
  const QRgb below = image.pixel(10, 17);  // just under the square's bottom edge (16)
  EXPECT_GT(qAlpha(below), 0);
  EXPECT_EQ(qRed(below), 0);
  EXPECT_EQ(qGreen(below), 0);
  // Moved down by one pixel, the shadow's square spans 5 to 17. The middle of row 17 is then half
  // a pixel past its edge and the middle of row 3 one and a half, so row 17 is darker. Without the
  // move it would be the other way round.
  EXPECT_GT(qAlpha(image.pixel(10, 17)), qAlpha(image.pixel(10, 3))) << "moved down";

  IconWidgetOptions plain = icon->options();
  plain.enableShadow = false;
  icon->setOptions(plain);
  EXPECT_EQ(icon->shadow(), nullptr);
  EXPECT_EQ(qAlpha(testing::renderAt(*icon).pixel(10, 17)), 0);
}

struct GlyphCase {
  const char* name;
  IconGlyph glyph;
  bool known;
};

TEST_F(IconWidgetTest, GlyphsDrawInTheirColourOrGreyAndUnknownOnesLeaveAnEmptyBox) {
  const GlyphCase cases[] = {
      {"close", IconGlyph::close(), true},
      {"arrow down", IconGlyph::arrowDown(), true},
      {"language", IconGlyph::language(), true},
      {"a letter the icon font lacks", IconGlyph{0x41}, false},
      {"an emoji", IconGlyph{0x1F600}, false},
      {"nothing", IconGlyph{}, false},
  };
  for (const GlyphCase& c : cases) {
    std::unique_ptr<IconWidget> icon(IconWidget::glyph(c.glyph, 18));
    EXPECT_EQ(icon->size(), QSize(18, 18)) << c.name;
    EXPECT_EQ(icon->isLoaded(), c.known) << c.name;
    const QImage image = testing::renderAt(*icon);
    EXPECT_EQ(testing::paintedPixels(image) > 0, c.known) << c.name;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        // Only fully opaque pixels are compared, since those at a glyph's edge are partly covered.
        // ASSERT ends the test at the first wrong pixel, where EXPECT could report hundreds.
        if (qAlpha(p) == 255) {
          ASSERT_EQ(p, 0xFF808080u) << c.name;
        }
      }
    }
  }
  EXPECT_EQ(iconGlyphNamed(u"close"), IconGlyph::close());
  EXPECT_EQ(iconGlyphNamed(u"no_such_icon"), std::nullopt);
}

// The bundle's own file table is empty here, so its reads fall through to the packed resources,
// and a path missing there would leave isLoaded() false.
TEST_F(IconWidgetTest, TheDrawnIconsOfTheApplicationArePacked) {
  for (const char* path : {"assets/svg/close.svg", "assets/svg/search.svg", "assets/svg/mac_close.svg",
                           "assets/svg/mac_min.svg", "assets/svg/mac_maximize.svg"}) {
    std::unique_ptr<IconWidget> icon(IconWidget::svg(QString::fromLatin1(path), {.size = 16}));
    EXPECT_TRUE(icon->isLoaded()) << path;
    EXPECT_GT(testing::paintedPixels(testing::renderAt(*icon)), 0) << path;
  }
}

}  // namespace
}  // namespace kw
