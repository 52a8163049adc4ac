#include "pages/window/indicators/indicators_window_page.h"

#include "kit/components/chart_indicator_option.h"
#include "kit/components/window_bar.h"
#include "common/i18n/translation.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"
#include "services/transport/http_test_support.h"
#include "foundation/scheduler.h"
#include "pages/window/page_chart_window_openers.h"
#include "support/event_turns.h"
#include "support/golden_image.h"
#include "support/recorded_alerts.h"
#include "support/scoped_locale.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

const ChartIndicator kMa{QStringLiteral("MARenderer"), QStringLiteral("MA")};
const ChartIndicator kMacd{QStringLiteral("MACDRenderer"), QStringLiteral("MACD")};
const ChartIndicator kEma{QStringLiteral("EMARenderer"), QStringLiteral("EMA")};
const ChartIndicator kKdj{QStringLiteral("KDJRenderer"), QStringLiteral("KDJ")};

ChartIndicatorOption option(const char* rendererType) {
  return *chartIndicatorOptionFor(QString::fromLatin1(rendererType));
}

QStringList optionNames(const IndicatorsCategoryGroup& group) {
  QStringList names;
  for (const ChartIndicatorOption& o : group.options) names << o.name;
  return names;
}

TEST(IndicatorsWindowController, ThreeTabsKeepTheOptionOrder) {
  ObservableList<ChartIndicator> list;
  IndicatorsWindowController controller(list, {});
  const std::vector<IndicatorsCategoryGroup>& groups = controller.categories();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].titleKey, "main_overlay");
  EXPECT_EQ(optionNames(groups[0]), QStringList({"MA", "BOLL", "EMA", "SuperTrend", "SAR", "DonChian", "VWAP", "WMA"}));
  EXPECT_EQ(groups[1].titleKey, "trend_oscillator");
  EXPECT_EQ(optionNames(groups[1]), QStringList({"MACD", "RSI", "ATR", "CCI", "KDJ", "MFI"}));
  EXPECT_EQ(groups[2].titleKey, "trading_volume");
  EXPECT_EQ(optionNames(groups[2]), QStringList({"Volume", "Volume Profile", "Market Profile", "OBV"}));
  EXPECT_EQ(&controller.categories(), &groups) << "built once";
  // The set's own order does not matter, only the application's list.
  EXPECT_EQ(optionNames({"", IndicatorsWindowController::resolveOptions({"WMA", "Volume", "Nope", "MA"})}),
            QStringList({"Volume", "MA", "WMA"}));
}

TEST(IndicatorsWindowController, AnIndicatorCountsOnlyForItsExactKind) {
  ObservableList<ChartIndicator> list;
  list.assign({kMa, {QStringLiteral("EMARendererV2"), QStringLiteral("EMA")}});
  IndicatorsWindowController controller(list, {});
  EXPECT_TRUE(controller.isIndicatorActive(option("MARenderer")));
  EXPECT_FALSE(controller.isIndicatorActive(option("EMARenderer"))) << "another kind under the same name";
  EXPECT_FALSE(controller.isIndicatorActive(option("WMARenderer")));
}

TEST(IndicatorsWindowController, ChangeTabIgnoresIndicesOutsideTheTabs) {
  ObservableList<ChartIndicator> list;
  IndicatorsWindowController controller(list, {});
  struct Step {
    int index;
    int selected;
  };
  for (const Step s : {Step{2, 2}, Step{3, 2}, Step{-1, 2}, Step{0, 0}, Step{1, 1}, Step{99, 1}}) {
    controller.changeTab(s.index);
    EXPECT_EQ(controller.selectedIndex().current(), s.selected) << s.index;
  }
  EXPECT_EQ(controller.currentCategory().titleKey, "trend_oscillator");
}

TEST(IndicatorsWindowController, ToggleHandsTheOptionOverAndLeavesTheListAlone) {
  ObservableList<ChartIndicator> list;
  list.assign({kMa});
  std::vector<QString> handed;
  IndicatorsWindowController controller(list, [&](const ChartIndicatorOption& o) { handed.push_back(o.name); });
  controller.toggleIndicator(option("MARenderer"));
  controller.toggleIndicator(option("RSIRenderer"));
  EXPECT_EQ(handed, (std::vector<QString>{"MA", "RSI"}));
  EXPECT_EQ(list.items(), std::vector<ChartIndicator>{kMa});
}

// The picker open over a window on a chart's list, with the real toggle
// and its limit warning, on manual time.
class IndicatorsWindowPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppAlertDialog::installPresenter(alerts);
    window.resize(900, 640);
    window.show();
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::stackOf(&window)) route->close();
    settle([&] { return DialogRoute::stackOf(&window).empty(); });
    AppAlertDialog::installPresenter(nullptr);
  }

  IndicatorsWindowPage* open(std::vector<ChartIndicator> shown) {
    list.assign(std::move(shown));
    opened = test::launch(IndicatorsWindowPage::show(&window, &list, [this](const ChartIndicatorOption& o) {
      toggleChartIndicatorByList(list, chartIndicatorLimitAlert(&window), o);
    }));
    settle([&] { return page() != nullptr && DialogRoute::of(page())->opacity() >= 1; });
    return page();
  }
  bool settle(const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) {
      testing::pumpEvents(2);
      time->advance(KitAnimation::kFrameMs);
    }
    testing::pumpEvents(2);
    return done();
  }
  IndicatorsWindowPage* page() const { return window.findChild<IndicatorsWindowPage*>(); }
  ButtonWidget* row(const QString& name) const {
    for (ButtonWidget* r : page()->rows()) {
      if (r->objectName() == QStringLiteral("indicatorRow_") + name) return r;
    }
    return nullptr;
  }
  // "enabled_label" or "disabled_label", and the mark's file, of a row.
  std::pair<QString, QString> rowState(const QString& name) const {
    ButtonWidget* r = row(name);
    if (r == nullptr) return {};
    QString pill;
    for (TextWidget* text : r->findChildren<TextWidget*>()) {
      if (text->sourceText().endsWith(QStringLiteral("abled_label"))) pill = text->sourceText();
    }
    IconWidget* mark = r->findChild<IconWidget*>();
    return {pill, mark ? mark->options().assetPath : QString()};
  }
  QStringList enabledRows() const {
    QStringList on;
    for (ButtonWidget* r : page()->rows()) {
      const QString name = r->objectName().mid(QStringLiteral("indicatorRow_").size());
      if (rowState(name).first == "enabled_label") on << name;
    }
    return on;
  }
  void clickTab(int index) { QTest::mouseClick(page(), Qt::LeftButton, {}, page()->tabRect(index).center()); }
  void clickRow(const QString& name) {
    QTest::mouseClick(row(name), Qt::LeftButton, {}, row(name)->rect().center());
    time->runPending();  // a tap while a control has the focus runs on the next turn
    testing::pumpEvents(2);
  }

  ScopedManualTime time;
  test::ScopedLocale locale{kLocaleEnUs};
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  QWidget window;
  ObservableList<ChartIndicator> list;
  std::shared_ptr<test::Pending<void>> opened;
};

TEST_F(IndicatorsWindowPageTest, EachTabMarksTheChartsIndicatorsAndTheHintCountsAllOfThem) {
  ASSERT_NE(open({kMa, kMacd}), nullptr);
  EXPECT_EQ(page()->controller().selectedIndex().current(), 0);
  EXPECT_EQ(enabledRows(), QStringList({"MA"}));
  EXPECT_EQ(rowState("MA").second, "assets/svg/checked.svg");
  EXPECT_EQ(rowState("BOLL"), std::make_pair(QString("disabled_label"), QString("assets/svg/check.svg")));
  const QString hint = QStringLiteral("Click to enable or remove indicators. Currently enabled: 2/4.");
  EXPECT_EQ(page()->hint()->text(), hint);
  clickTab(1);
  EXPECT_EQ(page()->controller().selectedIndex().current(), 1);
  EXPECT_EQ(page()->heading()->text(), "Trend oscillator");
  EXPECT_EQ(enabledRows(), QStringList({"MACD"}));
  EXPECT_EQ(page()->hint()->text(), hint);
  clickTab(2);
  EXPECT_EQ(enabledRows(), QStringList());
  EXPECT_EQ(page()->rows().size(), 4u);
  EXPECT_EQ(page()->hint()->text(), hint);
}

TEST_F(IndicatorsWindowPageTest, AClickAddsAtOnceAndAClickOnAnActiveRowRemovesEveryOneOfItsKind) {
  ASSERT_NE(open({kMa, kMa}), nullptr);
  EXPECT_TRUE(page()->hint()->text().endsWith("2/4."));
  clickRow("EMA");
  EXPECT_EQ(enabledRows(), QStringList({"MA", "EMA"}));
  EXPECT_TRUE(page()->hint()->text().endsWith("3/4.")) << "without reopening";
  clickRow("MA");
  EXPECT_EQ(list.items(), std::vector<ChartIndicator>({{QStringLiteral("EMARenderer"), QStringLiteral("EMA")}}));
  EXPECT_EQ(enabledRows(), QStringList({"EMA"}));
  EXPECT_TRUE(page()->hint()->text().endsWith("1/4."));
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(IndicatorsWindowPageTest, AtFourIndicatorsAnInactiveRowWarnsAndAddsNothing) {
  ASSERT_NE(open({kMa, kEma, kKdj, kMacd}), nullptr);
  clickRow("BOLL");
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.message, "max_four_indicators");
  EXPECT_EQ(alerts->shown[0].context, &window);
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(rowState("BOLL").first, "disabled_label");
  EXPECT_NE(page(), nullptr) << "the picker stays open";
  clickRow("MA");
  EXPECT_EQ(list.size(), 3u) << "an active row still removes";
  EXPECT_EQ(rowState("MA").first, "disabled_label");
}

TEST_F(IndicatorsWindowPageTest, FollowsChangesMadeElsewhereWhileOpen) {
  ASSERT_NE(open({}), nullptr);
  list.append(kEma);
  EXPECT_EQ(enabledRows(), QStringList({"EMA"}));
  EXPECT_TRUE(page()->hint()->text().endsWith("1/4."));
}

TEST_F(IndicatorsWindowPageTest, ClosesByItsCloseButtonOrAPressBesideTheCard) {
  for (const bool byButton : {true, false}) {
    SCOPED_TRACE(byButton);
    ASSERT_NE(open({kMa}), nullptr);
    DialogRoute* route = DialogRoute::of(page());
    EXPECT_EQ(route->accessibleName(), "Indicator dialog");
    AppDialog* dialog = nullptr;
    for (QWidget* w = page(); w != nullptr && dialog == nullptr; w = w->parentWidget()) dialog = qobject_cast<AppDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->size(), QSize(560, 520));
    if (byButton) {
      ButtonWidget* close = nullptr;
      for (ButtonWidget* b : dialog->titleBar()->findChildren<ButtonWidget*>()) {
        if (b->options().tooltip == QStringLiteral("close_label")) close = b;
      }
      ASSERT_NE(close, nullptr);
      QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    } else {
      QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_TRUE(settle([&] { return opened->done; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page(), nullptr);
    EXPECT_EQ(list.size(), 1u) << "nothing handed back";
  }
}

TEST_F(IndicatorsWindowPageTest, EachOpeningStartsOnTheFirstTab) {
  ASSERT_NE(open({}), nullptr);
  clickTab(2);
  DialogRoute::of(page())->close();
  settle([&] { return opened->done; });
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(open({}), nullptr);
  EXPECT_EQ(page()->controller().selectedIndex().current(), 0);
}

TEST_F(IndicatorsWindowPageTest, TheChartOpenersOpenThePicker) {
  list.assign({kMa});
  std::vector<QString> handed;
  PageChartWindowOpeners openers;
  opened = test::launch(openers.showIndicators(&window, &list, [&](const ChartIndicatorOption& o) { handed.push_back(o.name); }));
  settle([&] { return page() != nullptr; });
  ASSERT_NE(page(), nullptr);
  clickRow("EMA");
  EXPECT_EQ(handed, std::vector<QString>{"EMA"});
}

TEST_F(IndicatorsWindowPageTest, InChineseOnlyTheNamesStayEnglish) {
  test::ScopedLocale chinese{kLocaleZhCn};
  ASSERT_NE(open({kMa}), nullptr);
  EXPECT_EQ(page()->heading()->text(), tr(QStringLiteral("main_overlay")));
  EXPECT_NE(page()->heading()->text(), "Main overlay");
  EXPECT_TRUE(page()->hint()->text().contains("1/4"));
  EXPECT_FALSE(page()->hint()->text().contains("Click"));
  QStringList texts;
  for (TextWidget* t : row("MA")->findChildren<TextWidget*>()) texts << t->text();
  EXPECT_TRUE(texts.contains("MA"));
  EXPECT_TRUE(texts.contains("Moving Average"));
  EXPECT_TRUE(texts.contains(tr(QStringLiteral("enabled_label"))));
  EXPECT_FALSE(texts.contains("Enabled"));
}

struct GoldenCase {
  const char* name;
  bool chinese;
};

class IndicatorsWindowPageGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(IndicatorsWindowPageGoldenTest, MatchesThePicture) {
  test::ScopedLocale locale{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  ScopedManualTime time;
  ObservableList<ChartIndicator> list;
  list.assign({kMa, kEma, kMacd});
  QWidget window;
  auto* dialog = new AppDialog(new IndicatorsWindowPage(list, {}),
                               {.width = IndicatorsWindowPage::kWidth,
                                .title = QStringLiteral("indicator"),
                                .height = IndicatorsWindowPage::kHeight},
                               &window);
  dialog->setGeometry(0, 0, static_cast<int>(IndicatorsWindowPage::kWidth),
                      static_cast<int>(IndicatorsWindowPage::kHeight));
  window.resize(dialog->size());
  window.show();
  testing::pumpEvents(3);
  EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(window), QStringLiteral("pages/window/indicators/golden"),
                                       QStringLiteral("indicators_") + QString::fromLatin1(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Languages, IndicatorsWindowPageGoldenTest,
                         ::testing::Values(GoldenCase{"en", false}, GoldenCase{"zh", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
