#include "pages/main/market_trade/market_trade_page.h"

#include "common/i18n/translation.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/main/market_trade/market_quotes_symbol_nav.h"
#include "pages/main/market_trade/market_quotes_view_mode_button.h"
#include "pages/main/market_trade/market_trade_fixture.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::keysOf;

// The page in a window, on the market stack of the imitation, in spot.
class MarketTradePageTest : public test::MarketTradeTest {
 protected:
  void SetUp() override {
    MarketTradeTest::SetUp();
    Translations::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
  }
  void TearDown() override {
    window.reset();
    Translations::instance().reset();
    MarketTradeTest::TearDown();
  }

  // The page as the main page builds it; its first load runs to its end.
  MarketTradePage& show() {
    window = std::make_unique<QWidget>();
    window->resize(1200, 600);
    page = new MarketTradePage(make(), window.get());
    page->setGeometry(window->rect());
    window->show();
    EXPECT_TRUE(
        waitFor([&] { return !page->controller().isLoading().current() && !page->controller().rows().empty(); }));
    return *page;
  }
  void clickTab(int index) {
    QTest::mouseClick(page->symbolNav(), Qt::LeftButton, {}, page->symbolNav()->tabRect(index).center().toPoint());
  }
  void clickMode(MarketTradeViewMode mode) {
    MarketQuotesViewModeButton* button = page->viewModeButton(mode);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  std::unique_ptr<QWidget> window;
  MarketTradePage* page = nullptr;
};

TEST_F(MarketTradePageTest, TypingSearchesTrimmedOverEveryTabAndClearingRestoresTheTab) {
  MarketTradePage& shown = show();
  MarketTradeController& quotes = shown.controller();
  clickTab(2);
  ASSERT_EQ(keysOf(quotes.rows()), std::vector<QString>{"ETHBTC"});

  QLineEdit* editor = shown.searchField()->lineEditor();
  ASSERT_NE(editor, nullptr);
  QTest::mouseClick(editor, Qt::LeftButton);
  QTest::keyClicks(editor, QStringLiteral("  btc "));
  EXPECT_EQ(quotes.searchText().current(), QStringLiteral("btc"));
  EXPECT_EQ(keysOf(quotes.rows()), (std::vector<QString>{"BTCUSDT", "ETHBTC"}));
  EXPECT_EQ(shown.symbolNav()->selectedIndex(), 2);

  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(quotes.searchText().current(), QString());
  EXPECT_EQ(keysOf(quotes.rows()), std::vector<QString>{"ETHBTC"});
}

TEST_F(MarketTradePageTest, TabClicksSelectTheTabAndItsRows) {
  MarketTradePage& shown = show();
  MarketQuotesSymbolNav* nav = shown.symbolNav();
  ASSERT_EQ(nav->count(), 3);
  EXPECT_EQ(nav->tabText(0), QStringLiteral("Watchlist"));
  EXPECT_EQ(nav->tabText(1), QStringLiteral("USDT"));
  EXPECT_EQ(nav->selectedIndex(), 1);
  EXPECT_EQ(nav->cursor().shape(), Qt::PointingHandCursor);
  const struct {
    int tab;
    std::vector<QString> keys;
  } cases[] = {{2, {"ETHBTC"}}, {0, {}}, {1, {"BTCUSDT", "ETHUSDT"}}};
  for (const auto& c : cases) {
    clickTab(c.tab);
    EXPECT_EQ(shown.controller().activeNavIndex().current(), c.tab);
    EXPECT_EQ(nav->selectedIndex(), c.tab);
    EXPECT_EQ(keysOf(shown.controller().rows()), c.keys) << "tab " << c.tab;
  }

  // Only the watchlist: one selected tab in the chosen language.
  config->symbolNavList().assign({});
  ASSERT_EQ(nav->count(), 1);
  EXPECT_EQ(nav->selectedIndex(), 0);
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(nav->tabText(0), QStringLiteral("自选"));
}

TEST_F(MarketTradePageTest, TheModeButtonsSwitchTheViewAndEaseTheirLook) {
  MarketTradePage& shown = show();
  ASSERT_EQ(shown.shownViewMode(), MarketTradeViewMode::grid);
  QPointer<QWidget> grid = shown.quotesView();
  ASSERT_NE(grid, nullptr);
  MarketQuotesViewModeButton* list = shown.viewModeButton(MarketTradeViewMode::list);
  MarketQuotesViewModeButton* gridButton = shown.viewModeButton(MarketTradeViewMode::grid);
  EXPECT_EQ(gridButton->selectedShare(), 1);
  EXPECT_EQ(list->selectedShare(), 0);
  EXPECT_EQ(list->cursor().shape(), Qt::PointingHandCursor);

  clickMode(MarketTradeViewMode::list);
  EXPECT_EQ(shown.controller().viewMode().current(), MarketTradeViewMode::list);
  EXPECT_EQ(shown.shownViewMode(), MarketTradeViewMode::list);
  EXPECT_TRUE(grid.isNull());  // the grid went with its mode
  ASSERT_NE(shown.quotesView(), nullptr);
  EXPECT_TRUE(list->isSelected());
  EXPECT_FALSE(gridButton->isSelected());
  time->advance(MarketQuotesViewModeButton::kLookMs / 2);
  EXPECT_GT(list->selectedShare(), 0);
  EXPECT_LT(list->selectedShare(), 1);
  time->advance(MarketQuotesViewModeButton::kLookMs);
  EXPECT_EQ(list->selectedShare(), 1);
  EXPECT_EQ(gridButton->selectedShare(), 0);

  // The shown mode's button changes nothing.
  QPointer<QWidget> listView = shown.quotesView();
  clickMode(MarketTradeViewMode::list);
  EXPECT_EQ(shown.quotesView(), listView.data());
}

TEST_F(MarketTradePageTest, ALoadShowsOnlyTheLoadingBarWhileTheBarStaysUsable) {
  MarketTradePage& shown = show();
  EXPECT_EQ(shown.loadingBar(), nullptr);
  MarketTradeController& quotes = shown.controller();

  // The market-mode switch reloads.
  config->marketMode().set(test::kFutures);
  ASSERT_TRUE(quotes.isLoading().current());
  ASSERT_NE(shown.loadingBar(), nullptr);
  EXPECT_TRUE(shown.loadingBar()->isVisible());
  EXPECT_EQ(shown.quotesView(), nullptr);
  EXPECT_EQ(shown.shownViewMode(), std::nullopt);

  clickMode(MarketTradeViewMode::list);
  EXPECT_EQ(quotes.viewMode().current(), MarketTradeViewMode::list);
  EXPECT_EQ(shown.quotesView(), nullptr);
  clickTab(0);
  EXPECT_EQ(quotes.activeNavIndex().current(), 0);
  QTest::keyClicks(shown.searchField()->lineEditor(), QStringLiteral("eth"));
  EXPECT_EQ(quotes.searchText().current(), QStringLiteral("eth"));

  ASSERT_TRUE(waitFor([&] { return !quotes.isLoading().current(); }));
  EXPECT_EQ(shown.loadingBar(), nullptr);
  EXPECT_EQ(shown.shownViewMode(), MarketTradeViewMode::list);
  ASSERT_NE(shown.quotesView(), nullptr);
  EXPECT_TRUE(shown.quotesView()->isVisible());
  // The load went back to the first quote tab; the search stays.
  EXPECT_EQ(shown.symbolNav()->selectedIndex(), 1);
  EXPECT_EQ(keysOf(quotes.rows()), std::vector<QString>{"ETHUSDT"});
}

}  // namespace
}  // namespace kw
