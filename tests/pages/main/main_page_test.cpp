#include "pages/main/main_page.h"

#include "kit/widgets/dialogs/order_dialog.h"
#include "kit/widgets/text_widget.h"
#include "main_page_test_support.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_page.h"
#include "pages/blueprint/index/page/blueprint_page.h"
#include "pages/blueprint/my_blueprint/my_blueprint_page.h"
#include "pages/blueprint/node_panel/node_panel_page.h"
#include "pages/blueprint/property_panel/property_panel_page.h"
#include "pages/main/analysis/analysis_page.h"
#include "pages/main/analysis/hello_widget.h"
#include "pages/main/app_bar/app_bar_widgets.h"
#include "pages/main/controllers/analysis_controller.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/extension/extension_page.h"
#include "pages/main/footer/main_footer_style.h"
#include "pages/main/home/home_page.h"
#include "pages/main/market_trade/market_trade_page.h"
#include "services/settings/config_service.h"
#include "services/system/app_update_service.h"
#include "windowing/widgets/linux_window_resize_frame.h"

#include <QLabel>
#include <QPointer>

#include <array>

namespace kw {
namespace {

using testing::MainPageTest;

QImage shoot(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  image.fill(Qt::transparent);
  widget.render(&image);
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST_F(MainPageTest, StacksBarTabsAndFooterWithTheTabsBuiltOnce) {
  MainPage& page = showPage();
  EXPECT_EQ(page.appBar()->geometry(), QRect(0, 0, 1330, AppBarWidgets::kBarHeight + AppBarWidgets::kDividerHeight));
  const int footer = static_cast<int>(kMainFooterStyle.rowHeight) + 1;  // the row under its divider
  EXPECT_EQ(page.footer()->geometry(), QRect(0, 748 - footer, 1330, footer));

  std::array<QPointer<QWidget>, MainPage::kTabCount> pages;
  for (int i = 0; i < MainPage::kTabCount; ++i) pages[static_cast<size_t>(i)] = page.tabPage(i);
  MainController& controller = find<MainController>();
  for (int index : {3, 1, 4, 2, 0}) {
    controller.setActiveNavIndex(index);
    EXPECT_EQ(page.shownTabIndex(), index);
    for (int i = 0; i < MainPage::kTabCount; ++i) {
      ASSERT_EQ(page.tabPage(i), pages[static_cast<size_t>(i)].data()) << "tab " << i << " was rebuilt";
      // A hidden tab takes no input.
      EXPECT_EQ(page.tabPage(i)->isVisible(), i == index) << "tab " << i;
    }
  }
}

TEST_F(MainPageTest, EveryTabShowsItsScreen) {
  MainPage& page = showPage();
  ASSERT_NE(qobject_cast<HomePage*>(page.tabPage(0)), nullptr);
  ASSERT_NE(qobject_cast<MarketTradePage*>(page.tabPage(1)), nullptr);
  ASSERT_NE(qobject_cast<BlueprintPage*>(page.tabPage(2)), nullptr);
  ASSERT_NE(qobject_cast<ExtensionPage*>(page.tabPage(3)), nullptr);
}

TEST_F(MainPageTest, TheEditorTabBuildsItsPanelsWhenFirstShownAndKeepsThem) {
  MainPage& page = showPage();
  auto* editor = qobject_cast<BlueprintPage*>(page.tabPage(2));
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->isBuilt());
  EXPECT_TRUE(editor->findChildren<QWidget*>().isEmpty());
  EXPECT_EQ(editor->nodePanel(), nullptr);

  MainController& controller = find<MainController>();
  controller.setActiveNavIndex(2);
  ASSERT_TRUE(editor->isBuilt());
  const QPointer<QWidget> panels[] = {editor->nodePanel(), editor->blueprintList(), editor->canvasPage(),
                                      editor->rightPanel()};
  for (const QPointer<QWidget>& panel : panels) {
    ASSERT_FALSE(panel.isNull());
    EXPECT_TRUE(panel->isVisible()) << panel->objectName().toStdString();
    EXPECT_FALSE(panel->geometry().isEmpty()) << panel->objectName().toStdString();
  }
  // Laid out at the tab's size: the property panel ends at the right edge,
  // the canvas takes the whole height.
  EXPECT_EQ(editor->rightPanel()->geometry().right(), editor->width() - 1);
  EXPECT_EQ(editor->canvasPage()->height(), editor->height());

  for (int index : {0, 2, 4, 2}) controller.setActiveNavIndex(index);
  const QPointer<QWidget> again[] = {editor->nodePanel(), editor->blueprintList(), editor->canvasPage(),
                                     editor->rightPanel()};
  for (size_t i = 0; i < std::size(panels); ++i) EXPECT_EQ(again[i].data(), panels[i].data()) << "panel " << i;
}

TEST_F(MainPageTest, AMainPageThatOpensOnTheEditorTabBuildsItAtOnce) {
  ServiceRegistry::instance().put(std::make_unique<MainController>(2));
  MainPage& page = showPage();
  auto* editor = qobject_cast<BlueprintPage*>(page.tabPage(2));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->isBuilt());
  EXPECT_TRUE(editor->canvasPage()->isVisible());
  EXPECT_EQ(editor->rightPanel()->geometry().right(), editor->width() - 1);
}

TEST_F(MainPageTest, TheAnalysisTabShowsItsTitleAsWritten) {
  MainPage& page = showPage();
  auto* analysis = qobject_cast<AnalysisPage*>(page.tabPage(4));
  ASSERT_NE(analysis, nullptr);
  QLabel* title = analysis->hello()->titleLabel();
  EXPECT_EQ(title->text(), "");
  find<AnalysisController>().state().title.set(QStringLiteral("<b>blueprint</b>"));
  EXPECT_EQ(title->text(), "<b>blueprint</b>");
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

TEST_F(MainPageTest, TransientSizesKeepTheStableLayoutAndClipIt) {
  MainPage& page = showPage(QSize(1600, 900));
  view_->resize(400, 300);
  EXPECT_EQ(page.mainColumn()->size(), QSize(1600, 900));
  EXPECT_EQ(page.size(), QSize(400, 300));
  view_->resize(900, 600);
  EXPECT_EQ(page.mainColumn()->size(), QSize(900, 600));
  EXPECT_EQ(page.sizeGuard().stableSize(), QSizeF(900, 600));
}

TEST_F(MainPageTest, TheFullWindowMaskCoversEverythingWhileShown) {
  ConfigService& config = ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  MainPage& page = showPage();
  EXPECT_FALSE(page.maskLayer()->isVisible());

  // Visible without a view: nothing drawn.
  config.fullMaskVisible().set(true);
  EXPECT_FALSE(page.maskLayer()->isVisible());

  auto* panel = new QWidget;
  ConfigService::showFullMask(panel);
  ASSERT_TRUE(page.maskLayer()->isVisible());
  EXPECT_EQ(page.maskLayer()->geometry(), page.rect());
  EXPECT_EQ(panel->parentWidget(), page.maskLayer());
  EXPECT_EQ(page.childAt(QPoint(20, 20)), panel);  // over the app bar as well

  ConfigService::hideFullMask();
  EXPECT_FALSE(page.maskLayer()->isVisible());
  delete panel;
}

// The trading use cases' waiting card: the order dialog over the whole
// window, its texts shown, nothing beneath it reachable until it goes.
TEST_F(MainPageTest, TheOrderDialogFillsTheFullWindowMask) {
  ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  MainPage& page = showPage();
  QPointer<OrderDialog> dialog = new OrderDialog;
  ConfigService::showFullMask(dialog);
  ASSERT_TRUE(page.maskLayer()->isVisible());
  EXPECT_EQ(dialog->parentWidget(), page.maskLayer());
  EXPECT_EQ(dialog->geometry(), page.rect());
  EXPECT_EQ(dialog->title(), QStringLiteral("order_execution"));
  EXPECT_EQ(dialog->message(), QStringLiteral("sending_order_to_exchange"));
  for (QPoint at : {QPoint(20, 20), QPoint(665, 374), QPoint(665, 740)}) {  // bar, tab, footer
    QWidget* hit = page.childAt(at);
    EXPECT_TRUE(hit == dialog || dialog->isAncestorOf(hit)) << at.x() << "," << at.y();
  }
  ConfigService::hideFullMask();
  EXPECT_FALSE(page.maskLayer()->isVisible());
  delete dialog;
}

TEST_F(MainPageTest, TheFramelessWindowsEdgesResizeIt) {
  view_->setWindowFlag(Qt::FramelessWindowHint);
  view_->setMinimumSize(800, 600);
  MainPage& page = showPage();
  ASSERT_TRUE(page.resizeFrame()->bordersActive());
  click(&page, QPoint(page.width() - 2, 300));
  EXPECT_EQ(windowControl_.commands(), QStringList{"startWindowResizeByViewId"});
  ASSERT_FALSE(windowControl_.arguments.isEmpty());
  EXPECT_EQ(windowControl_.arguments.back().value("targetViewId").toInt(), view_->viewId());
}

// The main window at its default size on each tab, in both languages.
TEST_F(MainPageTest, GoldenMainWindowOnEachTab) {
  MainPage& page = showPage();
  const char* tabs[] = {"home", "market_trade", "blueprint", "market", "analysis"};
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    Translations::instance().setLocale(locale);
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    for (int i = 0; i < MainPage::kTabCount; ++i) {
      find<MainController>().setActiveNavIndex(i);
      time_->advance(1000);  // the underline has landed
      testing::FakeWindowControl::settle();
      EXPECT_TRUE(testing::matchesGoldenIn(shoot(page), QStringLiteral("pages/main/golden"),
                                           QStringLiteral("main_window_%1_%2").arg(QString::fromLatin1(tabs[i]), language)));
    }
  }
}

// The home tab at the narrowest main window, in both languages: the app
// bar's labels whole and clear of the bell.
TEST_F(MainPageTest, GoldenMainWindowAtItsNarrowestWidth) {
  MainPage& page = showPage(QSize(800, 600));
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    Translations::instance().setLocale(locale);
    time_->advance(1000);
    testing::FakeWindowControl::settle();
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    EXPECT_TRUE(testing::matchesGoldenIn(shoot(page), QStringLiteral("pages/main/golden"),
                                         QStringLiteral("main_window_home_800_%1").arg(language)));
  }
}

// The main window once the maker's service has announced a newer build, at
// 1920x1080 and at 1280x720: the footer's version gives way to the update
// button, and it, the positions' headers and the resource tree's buttons
// say their words whole.
struct UpdateScreen {
  const char* name;
  QSize size;
  const char* golden;
};

class MainPageUpdateGoldenTest : public MainPageTest, public ::testing::WithParamInterface<UpdateScreen> {};

TEST_P(MainPageUpdateGoldenTest, GoldenMainWindowWithAnUpdateAvailable) {
  auto& update = ServiceRegistry::instance().put(std::make_unique<AppUpdateService>());
  update.onUpdaterUpdateAvailable(AppcastItem{QStringLiteral("2.0"), QStringLiteral("58"), QString()});
  expectGoldenInBothLanguages(showPage(GetParam().size), QString::fromLatin1(GetParam().golden));
}

INSTANTIATE_TEST_SUITE_P(Screens, MainPageUpdateGoldenTest,
                         ::testing::Values(UpdateScreen{"1920x1080", QSize(1920, 1080), "main_window_update_%1"},
                                           UpdateScreen{"1280x720", QSize(1280, 720),
                                                        "main_window_update_1280x720_%1"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
