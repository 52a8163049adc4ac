// The depth window's page and rules: the window request, the chart height,
// the depth points, the level bars and texts, and the pointer over a row.
#include "pages/window/depth/depth_page.h"

#include "common/models/depth_book_model.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/components/chart/depth/depth_chart_widget.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/depth/depth_controller.h"
#include "pages/window/depth/depth_standalone_page.h"
#include "services/settings/config_service.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kw {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

DepthBookModel bookOf(std::vector<DepthLevelModel> bids, std::vector<DepthLevelModel> asks) {
  DepthBookModel book;
  book.symbol = QStringLiteral("BTCUSDT");
  book.bids = std::move(bids);
  book.asks = std::move(asks);
  return book;
}

struct ChartHeightCase {
  double body;
  double chart;
};

TEST(DepthPageRules, TheChartTakesTheBodyLessItsFixedPartsWithin150And190) {
  for (const ChartHeightCase& c : {ChartHeightCase{536, 190}, {500, 160}, {450, 150}, {300, 150}, {900, 190},
                                   {kInf, 190}, {kNaN, 190}}) {
    EXPECT_EQ(DepthPage::resolveChartHeight(c.body), c.chart) << c.body;
  }
}

struct TransientCase {
  QSizeF size;
  bool transient;
};

TEST(DepthPageRules, OnlyARealSizeShowsTheView) {
  for (const TransientCase& c : {TransientCase{{490, 570}, false}, {{2, 34}, false}, {{1.5, 570}, true},
                                 {{490, 33}, true}, {{kInf, 570}, true}, {{490, kNaN}, true}}) {
    EXPECT_EQ(DepthPage::isTransientDepthWindowSize(c.size), c.transient) << c.size.width() << "x" << c.size.height();
  }
}

struct PointsCase {
  const char* name;
  std::vector<DepthLevelModel> levels;
  bool ascending;
  std::vector<DepthPoint> points;
};

TEST(DepthPageRules, PointsRunFromTheBestPriceOutwardsAndEmptyLevelsAddNothing) {
  const std::vector<PointsCase> cases{
      {"asks low first", {{102, 2}, {101, 1}, {103, 3}}, true, {{101, 1, 1}, {102, 2, 3}, {103, 3, 6}}},
      {"bids high first", {{98, 2}, {99, 1}, {97, 3}}, false, {{99, 1, 1}, {98, 2, 3}, {97, 3, 6}}},
      {"zero and negative add nothing", {{1, 2}, {2, 0}, {3, -4}, {4, 1}}, true,
       {{1, 2, 2}, {2, 0, 2}, {3, 0, 2}, {4, 1, 3}}},
      {"no levels", {}, true, {}},
  };
  for (const PointsCase& c : cases) {
    EXPECT_EQ(DepthController::depthPoints(c.levels, c.ascending), c.points) << c.name;
  }
  const std::vector<DepthPoint> withNaN = DepthController::depthPoints({{1, kNaN}, {2, 1}}, true);
  ASSERT_EQ(withNaN.size(), 2u);
  EXPECT_TRUE(std::isnan(withNaN[0].quantity));
  EXPECT_TRUE(std::isnan(withNaN[1].cumulativeQuantity)) << "a NaN stays NaN";
}

TEST(DepthPageRules, ControllerSidesComeFromTheBookAndAreEmptyWithoutOne) {
  DepthController c;
  EXPECT_TRUE(c.askPoints().empty());
  EXPECT_TRUE(c.bidPoints().empty());
  c.depthBook().set(bookOf({{99, 1}, {100, 2}}, {}));
  EXPECT_EQ(c.bidPoints(), (std::vector<DepthPoint>{{100, 2, 2}, {99, 1, 3}}));
  EXPECT_TRUE(c.askPoints().empty());
}

struct RatioCase {
  const char* name;
  std::vector<double> quantities;
  std::vector<double> ratios;
};

TEST(DepthPageRules, BarsShowEachQuantitysShareOfTheLargestAndATinyOneStillShows) {
  const std::vector<RatioCase> cases{
      {"shares", {4, 2, 1}, {1, 0.5, 0.25}},
      {"tiny raised to 3 %", {1000, 1}, {1, 0.03}},
      {"zero stays empty", {5, 0}, {1, 0}},
      {"all zero", {0, 0}, {0, 0}},
  };
  for (const RatioCase& c : cases) {
    std::vector<DepthPoint> points;
    for (double q : c.quantities) points.push_back({1, q, q});
    EXPECT_EQ(DepthPage::barRatios(points), c.ratios) << c.name;
  }
}

TEST(DepthPageRules, WithoutATickPricesReadInTheirShortestFormGroupedByThousands) {
  const std::vector<std::pair<double, const char*>> cases{
      {65000, "65,000"}, {0.5, "0.5"}, {65000.25, "65,000.25"}, {0.000001, "0.000001"},
      {1.5e-7, "0.00000015"}, {0, "0"}, {-2.5, "-2.5"}, {-1234567.125, "-1,234,567.125"}};
  for (const auto& [price, text] : cases) EXPECT_EQ(DepthPage::priceText(price), QString::fromLatin1(text)) << text;
}

TEST(DepthPageRules, TheRequestIsAFixedModalDialogOnePerSymbolTypeAndMode) {
  test::ScopedLocale locale{kLocaleEnUs};
  const AppWindowOpenRequest r =
      DepthPage::windowRequest(std::nullopt, QStringLiteral(" main_1 "), QStringLiteral(" btcusdt "), "Futures");
  EXPECT_EQ(r.singletonKey, QStringLiteral("depth_BTCUSDT_Futures_"));
  EXPECT_EQ(r.scene, AppWindowSceneType::depth);
  EXPECT_EQ(r.containerType, AppWindowContainerType::modalDialog);
  EXPECT_TRUE(r.chrome.fixedSize);
  EXPECT_TRUE(r.chrome.disableMaximizeButton);
  EXPECT_FALSE(r.chrome.showSystemTitleBar);
  EXPECT_EQ(r.preferredSize, QSizeF(490, 570));
  EXPECT_EQ(r.minSize, QSizeF(490, 570));
  EXPECT_EQ(r.parentWindowId, QStringLiteral("main_1"));
  EXPECT_EQ(r.title, QStringLiteral("Trading depth"));
  const DepthStandalonePage::Arguments read = DepthStandalonePage::argumentsOf(r.arguments);
  EXPECT_EQ(read, (DepthStandalonePage::Arguments{"BTCUSDT", "Futures", std::nullopt}));

  const auto key = [](std::optional<QString> mode, const char* type) {
    return DepthPage::windowRequest(std::move(mode), std::nullopt, "ETHUSD_PERP", type).singletonKey;
  };
  EXPECT_EQ(key(QStringLiteral(" COIN "), "Futures"), QStringLiteral("depth_ETHUSD_PERP_Futures_COIN"));
  EXPECT_NE(key(std::nullopt, "Spot"), key(std::nullopt, "Futures"));
  EXPECT_EQ(key(QStringLiteral("  "), "Spot"), key(std::nullopt, "Spot")) << "a blank mode is none";

  for (const auto& [symbol, type] : std::vector<std::pair<const char*, const char*>>{{" ", "Spot"}, {"BTCUSDT", ""}}) {
    EXPECT_THROW(DepthPage::windowRequest(std::nullopt, std::nullopt, symbol, type), std::invalid_argument);
  }
}

TEST(DepthPageRules, OpeningWithoutAWindowManagerFailsWithItsMessage) {
  test::ScopedLocale locale{kLocaleEnUs};
  ServiceRegistry::instance().reset();
  try {
    test::awaitSync(DepthPage::openWindow(std::nullopt, std::nullopt, "BTCUSDT", "Spot"));
    FAIL() << "opened";
  } catch (const Error& error) {
    EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QStringLiteral("AppWindowManagerService")), -1) << error.what();
  }
}

// ---- The page on screen ----------------------------------------------------

class DepthPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.setOrderData(std::nullopt, QStringLiteral("BTCUSDT"), QStringLiteral("Spot"));
    page = std::make_unique<DepthPage>(controller, QString(), [this] { ++closes; }, QStringLiteral("Trading depth"));
    page->resize(int(DepthPage::kWidth), int(DepthPage::kHeight));
    static_cast<QWidget*>(page.get())->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  void load(std::vector<DepthLevelModel> bids, std::vector<DepthLevelModel> asks) {
    controller.depthBook().set(bookOf(std::move(bids), std::move(asks)));
    controller.isLoading().set(false);
    QApplication::processEvents();
  }
  static QString text(TextWidget* t) { return t->options().text; }
  QPoint centreOf(QWidget* w) const { return w->mapTo(page.get(), w->rect().center()); }

  ScopedManualTime time;
  test::ScopedLocale locale{kLocaleEnUs};
  DepthController controller;
  std::unique_ptr<DepthPage> page;
  int closes = 0;
};

TEST_F(DepthPageTest, LoadingThenTheChartAndTenLevelsASideAtTheRightHeight) {
  EXPECT_FALSE(page->chart()->isVisible());
  EXPECT_TRUE(page->loadingBar()->isVisible());
  controller.loadError().set(QStringLiteral("boom"));
  EXPECT_EQ(text(page->errorText()), QStringLiteral("boom"));

  std::vector<DepthLevelModel> bids;
  for (int i = 0; i < 14; ++i) bids.push_back({100.0 - i, 1.0 + i});
  load(bids, {{101, 0.5}});
  EXPECT_TRUE(page->chart()->isVisible());
  EXPECT_EQ(page->chartHeight(), 190) << "the body of a 570 window is 536 high";
  EXPECT_EQ(page->chart()->options().height, 190);
  EXPECT_EQ(page->chart()->options().bids->size(), 14u) << "the chart has every level";
  EXPECT_EQ(page->listedCount(true), DepthPage::kListedLevels);
  EXPECT_EQ(page->listedCount(false), 1);
  EXPECT_FALSE(page->rows(false)[1]->isVisible());
  DepthLevelRow* best = page->rows(true)[0];
  EXPECT_EQ(best->priceText(), QStringLiteral("100"));
  EXPECT_EQ(best->quantityText(), QStringLiteral("1"));
  EXPECT_EQ(page->rows(true)[2]->cumulativeText(), QStringLiteral("6"));
  EXPECT_DOUBLE_EQ(page->rows(true)[9]->ratio(), 1.0) << "the largest listed quantity";

  load({}, {});
  EXPECT_EQ(page->listedCount(true), 0);
  EXPECT_TRUE(page->chart()->options().bids->empty());
}

TEST_F(DepthPageTest, ThePointerOverARowMarksItAndLeavingClearsIt) {
  load({{100, 1}, {99, 2}, {98, 3}}, {{101, 1}, {102, 1}});
  QWidget* second = page->rows(true)[1];
  QTest::mouseMove(page.get(), centreOf(second));
  QApplication::processEvents();
  EXPECT_EQ(controller.hoveredBidIndex().current(), 1);
  EXPECT_TRUE(page->rows(true)[1]->hovered());
  EXPECT_EQ(controller.hoveredAskIndex().current(), std::nullopt);

  QTest::mouseMove(page.get(), centreOf(page->rows(false)[0]));
  QApplication::processEvents();
  EXPECT_EQ(controller.hoveredBidIndex().current(), std::nullopt);
  EXPECT_FALSE(page->rows(true)[1]->hovered());
  EXPECT_EQ(controller.hoveredAskIndex().current(), 0);

  QTest::mouseMove(page.get(), QPoint(5, 5));  // the title bar
  QApplication::processEvents();
  EXPECT_EQ(controller.hoveredAskIndex().current(), std::nullopt);
}

TEST_F(DepthPageTest, TheTitleShowsSymbolAndTypeAndItsCloseButtonCloses) {
  auto* center = page->titleBar()->findChild<TextWidget*>(QStringLiteral("depthTitleCenter"));
  ASSERT_NE(center, nullptr);
  EXPECT_EQ(text(center), QStringLiteral("BTCUSDT Spot"));
  EXPECT_EQ(page->titleBar()->options().leftTitle, std::optional<QString>(QStringLiteral("Trading depth")));
  QTest::mouseClick(page->titleBar()->rightPart(), Qt::LeftButton);
  time->advance(50);
  EXPECT_EQ(closes, 1);
}

// Each side's list scrolls with its own controller: the bar and the kept
// offset follow each other, a second view of the window starts where the
// list was, and after close the bars are let go.
TEST_F(DepthPageTest, EachListScrollsWithItsSidesControllerUntilClose) {
  std::vector<DepthLevelModel> bids;
  std::vector<DepthLevelModel> asks;
  for (int i = 0; i < 10; ++i) {
    bids.push_back({100.0 - i, 1});
    asks.push_back({101.0 + i, 1});
  }
  load(bids, asks);
  // A shorter page than the window's, so that ten rows overflow the lists.
  page->resize(int(DepthPage::kWidth), 420);
  QApplication::processEvents();
  QScrollBar* bidBar = page->levelList(true)->verticalScrollBar();
  QScrollBar* askBar = page->levelList(false)->verticalScrollBar();
  ASSERT_GT(bidBar->maximum(), 20) << "ten rows overflow the list";

  controller.bidScrollController().jumpTo(20);
  EXPECT_EQ(bidBar->value(), 20);
  EXPECT_EQ(askBar->value(), 0) << "the other side keeps its place";
  askBar->setValue(15);
  EXPECT_EQ(controller.askScrollController().offset(), 15);
  controller.bidScrollController().jumpTo(100000);
  EXPECT_EQ(controller.bidScrollController().offset(), bidBar->maximum()) << "held within the list";

  DepthPage second(controller, QString(), [] {}, QStringLiteral("Trading depth"));
  second.resize(int(DepthPage::kWidth), 420);
  static_cast<QWidget&>(second).show();
  QApplication::processEvents();
  EXPECT_EQ(second.levelList(false)->verticalScrollBar()->value(), 15) << "starts where the list was";
  EXPECT_EQ(second.levelList(true)->verticalScrollBar()->value(), bidBar->maximum());
  second.levelList(true)->verticalScrollBar()->setValue(5);
  EXPECT_EQ(bidBar->value(), 5) << "every view of the window follows";

  controller.onClose();
  EXPECT_TRUE(controller.bidScrollController().isReleased());
  EXPECT_FALSE(controller.askScrollController().isAttached());
  bidBar->setValue(0);
  EXPECT_EQ(controller.bidScrollController().offset(), 5) << "a released controller follows nothing";
}

// The thumb shows only while the pointer is over its list.
TEST_F(DepthPageTest, AListsThumbShowsOnlyWhileThePointerIsOverIt) {
  load({{100, 1}}, {{101, 1}});
  EXPECT_FALSE(page->isThumbShown(true));
  EXPECT_FALSE(page->isThumbShown(false));
  QTest::mouseMove(page.get(), centreOf(page->rows(true)[0]));
  QApplication::processEvents();
  EXPECT_TRUE(page->isThumbShown(true));
  EXPECT_FALSE(page->isThumbShown(false));
  QTest::mouseMove(page.get(), centreOf(page->rows(false)[0]));
  QApplication::processEvents();
  EXPECT_FALSE(page->isThumbShown(true));
  EXPECT_TRUE(page->isThumbShown(false));
}

// A futures row of the catalog with that tick.
Value tickRow(const char* tick) {
  return Value::object(
      {{QStringLiteral("platform"), QStringLiteral("Binance")},
       {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
       {QStringLiteral("mode"), QStringLiteral("USDT")},
       {QStringLiteral("extra"),
        QStringLiteral(R"({"PRICE_FILTER":{"tickSize":"%1"},"LOT_SIZE":{"stepSize":"0.001"}})").arg(QLatin1String(tick))}});
}

TEST(DepthPageTicks, EachLevelsPriceShowsAtItsSymbolsTickOnceTheCatalogHasIt) {
  const struct {
    const char* tick;
    double price;
    const char* text;
  } cases[] = {
      {"0.10", 65000.5, "65,000.5"},      {"0.01", 65000.5, "65,000.50"},   {"0.5", 65000, "65,000.0"},
      {"10", 65010, "65,010"},            {"0.00001", 0.1234, "0.12340"},   {"0.000001", 0.5, "0.500000"},
      {"1e-8", 0.00001234, "0.00001234"}, {"0.00000001", 2, "2.00000000"},
  };
  for (const auto& c : cases) {
    ServiceRegistry::instance().reset();
    ScopedManualTime time;
    test::ScopedLocale locale{kLocaleEnUs};
    auto& config = ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    DepthController controller;
    controller.setOrderData(QStringLiteral("USDT"), QStringLiteral("BTCUSDT"), QStringLiteral("Futures"));
    DepthPage page(controller, QString(), [] {}, QStringLiteral("Trading depth"));
    const auto load = [&controller](double price, double size) {
      controller.depthBook().set(bookOf({{price, size}}, {{price * 2, 1500}}));
      controller.isLoading().set(false);
      QApplication::processEvents();
    };
    load(c.price, 1);
    EXPECT_EQ(page.rows(true)[0]->priceText(), DepthPage::priceText(c.price)) << c.tick << " before the catalog";

    // The next book after the catalog came shows its tick.
    config.futuresSymbolCatalog().assign({tickRow(c.tick)});
    load(c.price, 2);
    EXPECT_EQ(page.rows(true)[0]->priceText(), QString::fromLatin1(c.text)) << c.tick;
    EXPECT_EQ(page.rows(false)[0]->quantityText(), QStringLiteral("1.5K")) << "sizes keep their compact form";
  }
  ServiceRegistry::instance().reset();
}

}  // namespace
}  // namespace kw
