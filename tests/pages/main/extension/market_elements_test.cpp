// The market's badges, pills, stars and thumbnails, with pictures served by
// the loopback maker's service.

#include "pages/main/extension/extension_market_texts.h"
#include "pages/main/extension/extension_thumbnail.h"
#include "pages/main/extension/market_pictures.h"
#include "pages/main/extension/market_pills.h"
#include "pages/main/extension/market_rating_stars.h"

#include "kit/widgets/kit_test_support.h"
#include "services/system/extension_service.h"
#include "support/await_sync.h"
#include "support/maker_market_service.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;

QByteArray png(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

MarketExtension extensionWith(const QString& thumbnail, const QString& mode = QStringLiteral("blueprint")) {
  MarketExtension extension;
  extension.id = QStringLiteral("7");
  extension.pid = QStringLiteral("p-7");
  extension.thumbnails = thumbnail;
  extension.mode = mode;
  return extension;
}

TEST(MarketPillsTest, BadgesCarryTheirLabelsAndColours) {
  test::ScopedLocale english{kLocaleEnUs};
  ExtensionModePill blueprint(QStringLiteral(" Blueprint "));
  EXPECT_EQ(blueprint.text(), "Blueprint");
  EXPECT_EQ(blueprint.options().fill.resolve().rgb(), QColor::fromRgba(kMarketAccent).rgb());
  EXPECT_NEAR(blueprint.options().fill.resolve().alphaF(), 0.16, 0.01);
  EXPECT_NEAR(blueprint.options().border.resolve().alphaF(), 0.46, 0.01);
  EXPECT_EQ(blueprint.options().height, 18);

  ExtensionModePill tool(QStringLiteral("tool"));
  EXPECT_TRUE(tool.isHidden());
  EXPECT_EQ(tool.sizeHint(), QSize(0, 0));

  ExtensionInstalledPill installed;
  EXPECT_EQ(installed.text(), "Installed");
  EXPECT_EQ(installed.options().textColor.resolve().rgba(), kMarketInstalledGreen);
  ExtensionUpdatePill update;
  EXPECT_EQ(update.options().textColor.resolve().rgba(), kMarketBlue);

  // Names from the market are shown as given, never as keys or markup.
  MarketCategoryPill category(QStringLiteral("<b>extension_installed</b>"));
  EXPECT_EQ(category.text(), "<b>extension_installed</b>");

  MarketTypePill spot(QStringLiteral("spot"));
  EXPECT_EQ(spot.text(), "Spot");
  EXPECT_NEAR(spot.options().fill.resolve().alphaF(), 0.12, 0.01);
  test::ScopedLocale chinese{kLocaleZhCn};
  kw::testing::pumpEvents(1);
  EXPECT_EQ(installed.text(), QString::fromUtf8("已安装"));
  EXPECT_EQ(blueprint.text(), QString::fromUtf8("蓝图"));
  MarketTypePill futures(QStringLiteral("contract"));
  EXPECT_EQ(futures.text(), tr(QStringLiteral("extension_futures")));
  MarketTypePill other(QStringLiteral("margin"));
  EXPECT_EQ(other.text(), "margin");
}

TEST(MarketPillsTest, StarsAreAsWideAsFiveStars) {
  MarketRatingStars stars(3.5, 14);
  EXPECT_EQ(stars.sizeHint(), QSize(70, 14));
}

class MarketPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override { pictures->clear(); }
  void TearDown() override { pictures->clear(); }

  QString address(const QString& path) { return market.server().url(path).toString(); }
  // A thumbnail of a picture at path, once its load has ended.
  std::unique_ptr<ExtensionThumbnail> settledThumbnail(const QString& thumbnail) {
    auto view = std::make_unique<ExtensionThumbnail>(extensionWith(thumbnail), 96, 96);
    if (view->showing() == ExtensionThumbnail::Showing::loading) {
      test::awaitSync(pictures->picture(view->address()));
      kw::testing::pumpEvents(2);
    }
    return view;
  }

  test::MakerMarketService market;
  test::ScopedEnv hosts{"KWELT_MARKET_HOSTS", std::nullopt};
  MarketPictures* pictures = &MarketPictures::shared();
};

// Only an https picture on an allowed host within the caps shows; every
// other one shows the generated thumbnail, most without any request.
TEST_F(MarketPicturesTest, OnlyAllowedPicturesWithinTheCapsShow) {
  market.server().answer("GET", "/pics/ok.png", HttpAnswer::of(200, png(40, 30, Qt::red)));
  market.server().answer("GET", "/pics/wide.png", HttpAnswer::of(200, png(MarketPictures::kMaxSide + 1, 2, Qt::red)));
  market.server().answer("GET", "/pics/heavy.png",
                         HttpAnswer::of(200, QByteArray(MarketPictures::kMaxBytes + 1, 'x')));
  market.server().answer("GET", "/pics/missing.png", HttpAnswer::of(404));
  market.server().answer("GET", "/pics/not-a-picture.png", HttpAnswer::text("<svg/>"));
  const QString port = QString::number(market.server().url(u"/").port());
  const struct {
    QString thumbnail;
    ExtensionThumbnail::Showing showing;
    qsizetype requests;
  } cases[] = {
      {"/pics/ok.png", ExtensionThumbnail::Showing::picture, 1},
      {address("/pics/ok.png"), ExtensionThumbnail::Showing::picture, 0},  // already fetched
      {"pics/wide.png", ExtensionThumbnail::Showing::generated, 1},
      {"/pics/heavy.png", ExtensionThumbnail::Showing::generated, 1},
      {"/pics/missing.png", ExtensionThumbnail::Showing::generated, 1},
      {"/pics/not-a-picture.png", ExtensionThumbnail::Showing::generated, 1},
      {"http://127.0.0.1:" + port + "/pics/ok.png", ExtensionThumbnail::Showing::generated, 0},
      {"https://localhost:" + port + "/pics/ok.png", ExtensionThumbnail::Showing::generated, 0},
      {"", ExtensionThumbnail::Showing::generated, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thumbnail.toStdString());
    const qsizetype before = market.requests().size();
    const auto view = settledThumbnail(c.thumbnail);
    EXPECT_EQ(view->showing(), c.showing);
    EXPECT_EQ(view->sizeHint(), QSize(96, 96));
    EXPECT_EQ(market.requests().size() - before, c.requests);
  }
}

TEST_F(MarketPicturesTest, AHostOfTheMarketHostsListMayServePictures) {
  test::ScopedEnv listed{"KWELT_MARKET_HOSTS", QByteArray("cdn.example, localhost")};
  market.server().answer("GET", "/pics/ok.png", HttpAnswer::of(200, png(40, 30, Qt::red)));
  const QString port = QString::number(market.server().url(u"/").port());
  ExtensionThumbnail loading(extensionWith("https://localhost:" + port + "/pics/ok.png"), 50, 50);
  EXPECT_EQ(loading.showing(), ExtensionThumbnail::Showing::loading);
  loading.resize(loading.sizeHint());
  EXPECT_EQ(kw::testing::paintedPixels(kw::testing::renderAt(loading)), 0);  // empty while it loads
  const auto view = settledThumbnail("https://localhost:" + port + "/pics/ok.png");
  EXPECT_EQ(view->showing(), ExtensionThumbnail::Showing::picture);
  EXPECT_EQ(loading.showing(), ExtensionThumbnail::Showing::picture);
}

TEST_F(MarketPicturesTest, PicturesAreKeptSmall) {
  const std::optional<QImage> large = MarketPictures::decodePicture(png(1024, 512, Qt::blue));
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large->size(), QSize(MarketPictures::kKeptSide, MarketPictures::kKeptSide / 2));
  EXPECT_FALSE(MarketPictures::decodePicture("GIF89a broken").has_value());
}

TEST_F(MarketPicturesTest, APictureCoversItsBoxWithinRoundedCorners) {
  market.server().answer("GET", "/pics/tall.png", HttpAnswer::of(200, png(20, 80, Qt::red)));
  const auto view = settledThumbnail("/pics/tall.png");
  ASSERT_EQ(view->showing(), ExtensionThumbnail::Showing::picture);
  view->resize(view->sizeHint());
  const QImage drawn = kw::testing::renderAt(*view);
  EXPECT_EQ(drawn.pixelColor(48, 48).rgb(), QColor(Qt::red).rgb());
  EXPECT_EQ(drawn.pixelColor(48, 1).rgb(), QColor(Qt::red).rgb());  // covered, not fitted
  EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);                          // the rounded corner
}

// The badges, pills, stars and generated thumbnails as a trader sees them.
QImage elementsStrip() {
  QWidget strip;
  strip.setObjectName(QStringLiteral("strip"));
  strip.setStyleSheet(QStringLiteral("#strip { background: #1b1b1f; }"));
  auto* column = new QVBoxLayout(&strip);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  auto* badges = new QHBoxLayout();
  badges->setSpacing(6);
  badges->addWidget(new ExtensionModePill(QStringLiteral("blueprint")));
  badges->addWidget(new ExtensionModePill(QStringLiteral("script")));
  badges->addWidget(new ExtensionInstalledPill());
  badges->addWidget(new ExtensionUpdatePill());
  badges->addWidget(new MarketCategoryPill(QStringLiteral("Grid Trading")));
  badges->addWidget(new MarketTypePill(QStringLiteral("spot")));
  badges->addWidget(new MarketTypePill(QStringLiteral("futures")));
  badges->addStretch(1);
  column->addLayout(badges);
  auto* stars = new QHBoxLayout();
  stars->setSpacing(16);
  for (const double rating : {5.0, 3.5, 0.0}) stars->addWidget(new MarketRatingStars(rating, 14));
  stars->addWidget(new MarketRatingStars(4.5, 12));
  stars->addStretch(1);
  column->addLayout(stars);
  auto* thumbnails = new QHBoxLayout();
  thumbnails->setSpacing(10);
  for (const char* mode : {"blueprint", "risk control", "signal", "debug", "tool"}) {
    thumbnails->addWidget(new ExtensionThumbnail(extensionWith({}, QString::fromUtf8(mode)), 50, 50), 0, Qt::AlignTop);
  }
  thumbnails->addWidget(new ExtensionThumbnail(extensionWith({}), 96, 96));
  thumbnails->addStretch(1);
  column->addLayout(thumbnails);
  strip.resize(560, strip.sizeHint().height());
  strip.show();
  kw::testing::pumpEvents(3);
  return kw::testing::renderAt(strip);
}

TEST(MarketElementsGoldenTest, BadgesPillsStarsAndGeneratedThumbnails) {
  for (const bool chinese : {false, true}) {
    SCOPED_TRACE(chinese ? "Chinese" : "English");
    test::ScopedLocale language{chinese ? kLocaleZhCn : kLocaleEnUs};
    EXPECT_TRUE(kw::testing::matchesGoldenIn(elementsStrip(), QStringLiteral("pages/main/extension/golden"),
                                             chinese ? QStringLiteral("market_elements_zh")
                                                     : QStringLiteral("market_elements_en")));
  }
}

}  // namespace
}  // namespace kw
