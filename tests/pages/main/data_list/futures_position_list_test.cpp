// The futures positions tab: display rows, cells, action buttons, TP/SL
// cells and the summary bar, over the order service's rows on the
// offscreen platform.
#include "binance_catalog_rows.h"
#include "common/utils/general_utils.h"
#include "common/utils/number_format_utils.h"
#include "data_list_page_fixture.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/data_list/view/futures_position_list_view.h"
#include "pages/main/home/data_list/widgets/futures_position_cells.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>

#include <vector>

namespace kw::test {
namespace {

// Drives a table of futures positions from the data side and reads back what it shows and what it
// asks for. Rows built by position() go into the order service through setPositions(), which also
// announces a snapshot, and the list's cells are then looked up by row and column. Some tests look
// at the page's own list; those that click for an action use recordedList(), whose callbacks
// append to a RecordedActions instead of acting on the page. Several tests hold a list that was
// updated in place against one freshly built from the same rows, by widget identity, options or
// pixels. The enumerators are passed to cellWidget() as column numbers counted from 0, so their
// order has to stay that of the table's columns.
enum Column { kAccount, kSymbol, kSide, kSize, kOpen, kLiquidation, kTp, kSl, kMargin, kPrice, kPnl, kReturn, kAction };

// Written as 0xAARRGGBB. The checks compare them with rgba(), which includes alpha, so the leading
// FF is part of the expected value.
const QRgb kGreen = 0xFF5ECC89;
const QRgb kRed = 0xFFED201D;
const QRgb kBlue = 0xFF32A5E4;
const QRgb kGrey = 0xFF808080;

// What the rows asked for, recorded.
struct RecordedActions {
  // The row is kept with its change so that a test can tell which position a submit was for, even
  // after the list has rebuilt its rows.
  struct TpSl {
    Value row;
    HomeDataListPage::PositionTpSlChange change;
  };
  std::vector<Value> menus, partialCloses, closeAlls;
  std::vector<TpSl> submits;
  QStringList errors;

  // The callbacks capture this, so the record must stay at one address and be alive whenever a
  // list calls them. That is why the fixture holds it through a unique_ptr and not by value.
  FuturesPositionListActions actions() {
    FuturesPositionListActions a;
    a.showContextMenu = [this](QWidget*, const AppTableTap&, const Value& row) { menus.push_back(row); };
    a.partialClose = [this](QWidget*, const Value& row) { partialCloses.push_back(row); };
    a.closeAll = [this](QWidget*, const Value& row) { closeAlls.push_back(row); };
    // The row is taken by value, so it belongs to the coroutine and can be moved into the record.
    // Nothing is awaited: the body records the submit and finishes with true, which tells the cell
    // that the change was accepted.
    a.submitTpSl = [this](Value row, HomeDataListPage::PositionTpSlChange change) -> QCoro::Task<bool> {
      submits.push_back({std::move(row), change});
      co_return true;
    };
    a.showError = [this](const QString& message) { errors << message; };
    return a;
  }
};

using Fields = std::vector<std::pair<QString, Value>>;

class FuturesPositionListTest : public DataListPageTest {
 protected:
  void SetUp() override {
    DataListPageTest::SetUp();
    putOrderService();
    // position() writes this key into its rows, and the list leaves out rows of other accounts, so
    // the login has to come before a test builds any position.
    key = logInMainAccount();
  }
  void TearDown() override {
    recorded.reset();
    DataListPageTest::TearDown();
  }

  // A position of the logged-in account, the given fields over a long BTC one.
  Value position(const Fields& fields = {}) const {
    // The defaults agree with one another: 0.5 at 65000 is a notional of 32500, a tenth of that at
    // 10x is the margin of 3250, the gain is 0.5 × (65000 − 64000) = 500, and 500 / 3250 gives the
    // 15.38 percent. Nothing is recomputed when a test overrides a field, so a case that changes
    // one number leaves the others as they are.
    Value row = Value::object({{"accountKey", Value(key)},
                               {"platform", Value("Binance")},
                               {"account", Value("Main")},
                               {"symbol", Value("BTCUSDT")},
                               {"side", Value("BUY")},
                               {"positionSide", Value("LONG")},
                               {"qty", Value(0.5)},
                               {"notional", Value(32500)},
                               {"openAvgPrice", Value(64000)},
                               {"closePrice", Value(52000)},
                               {"currentPrice", Value(65000)},
                               {"margin", Value(3250)},
                               {"marginRatio", Value(0.0123)},
                               {"unrealizedPnl", Value(500)},
                               {"pnlRatio", Value(15.38)},
                               {"leverage", Value(10)},
                               {"marginType", Value("cross")},
                               {"isPerpetual", Value(true)},
                               {"marginCoin", Value("USDT")},
                               {"takeProfitPrice", Value(70000)},
                               {"stopLossPrice", Value(60000)}});
    // Fields go in one after the other, so a name given twice ends with its last value; withEth()
    // further down relies on this. A default Value() stands for a field that has not been told.
    for (const auto& [name, value] : fields) row.insert(name, value);
    return row;
  }
  // Tests read the cells straight after this call without settling. A test that wants to see the
  // list between the announcement and its rebuild has to assign the rows and raise the version
  // signal itself.
  void setPositions(const ValueList& rows) {
    orders->futuresPositions.assign(std::vector<Value>(rows.begin(), rows.end()));
    bumpFuturesSnapshot();
  }
  // The page's own list (its actions are the page's).
  FuturesPositionListView& pageList() {
    // Looked up on each call from the tab the page shows at that moment, so show() must have run
    // first.
    auto* list = qobject_cast<FuturesPositionListView*>(page->tabsContent());
    EXPECT_NE(list, nullptr);
    return *list;
  }
  // A list of the same rows whose actions are recorded, in place of the page.
  FuturesPositionListView& recordedList() {
    // The page is hidden and not destroyed, because the new view is built on it. With the page out
    // of the way, clicks sent through the window land on this list. A second call in one test
    // would replace the record that the first list's callbacks point into.
    page->hide();
    recorded = std::make_unique<RecordedActions>();
    auto* list = new FuturesPositionListView(*page, recorded->actions(), window.get());
    list->setGeometry(0, 0, window->width(), window->height());
    list->show();
    settle();
    return *list;
  }
  static QWidget* cell(FuturesPositionListView& list, int row, Column column) {
    // Rows and columns count from 0. The typed helpers below give null when the cell is missing or
    // of another class, which the tests check before using a cell.
    return list.table()->cellWidget(row, column);
  }
  static FuturesPositionTextCell* textCell(FuturesPositionListView& list, int row, Column column) {
    return qobject_cast<FuturesPositionTextCell*>(cell(list, row, column));
  }
  static InlineTpSlCell* priceCell(FuturesPositionListView& list, int row, Column column) {
    return qobject_cast<InlineTpSlCell*>(cell(list, row, column));
  }
  static FuturesPositionActionCell* actionCell(FuturesPositionListView& list, int row) {
    return qobject_cast<FuturesPositionActionCell*>(cell(list, row, kAction));
  }
  // A press and release as the window system delivers them.
  void click(QWidget* on, QPoint at) {
    // The point is mapped to the window and sent to its handle, so Qt finds the receiver itself.
    // This matters for the price cells: outside an edit they are hidden and the table handles the
    // pointer for them, which an event sent straight to the cell would bypass.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, on->mapTo(window.get(), at));
    settle();
  }
  void click(QWidget* on) { click(on, on->rect().center()); }
  // Starts editing a price cell with a tap on its text.
  void tapPrice(QWidget* on) { click(on, {4, on->height() / 2}); }

  QString key;
  std::unique_ptr<RecordedActions> recorded;
};

TEST_F(FuturesPositionListTest, ADisplayRowHoldsExactlyTheTablesKeysReadLeniently) {
  show();
  // One source row covers the lenient reads: the text "-3" becomes the number -3, the unreadable
  // "oops" becomes the number 0 and not a text, the missing platform becomes an empty string, and
  // the unknown "extra" is left out.
  const Value source = Value::object({{"accountKey", Value(key)},
                                      {"symbol", Value("ETHUSDT")},
                                      {"side", Value("SELL")},
                                      {"positionSide", Value("SHORT")},
                                      {"qty", Value("-3")},
                                      {"openAvgPrice", Value("oops")},
                                      {"takeProfitPrice", Value("3100.5")},
                                      {"marginCoin", Value("USDT")},
                                      {"extra", Value("dropped")}});
  const Value row = FuturesPositionListView::buildDisplayRow(source, controller().futuresPositions());
  QStringList keys;
  for (const auto& [name, value] : row.asMap()) keys << name;
  // The comparison includes the order. The names are not alphabetical, so a key that is added or
  // moved in the display row shows up here.
  EXPECT_EQ(keys,
            (QStringList{"platform",      "account",      "accountKey",  "symbol",         "side",     "positionSide",
                         "qty",           "openAvgPrice", "closePrice",  "marginRatio",    "margin",   "currentPrice",
                         "unrealizedPnl", "pnlRatio",     "isPerpetual", "leverage",       "notional", "mode",
                         "productType",   "marginType",   "tpAlgoId",    "tpClientAlgoId", "slAlgoId", "slClientAlgoId",
                         "time",          "tp",           "sl"}));
  EXPECT_EQ(row.get("qty").toDouble(), -3);
  EXPECT_TRUE(row.get("openAvgPrice").isNumber());
  EXPECT_EQ(row.get("openAvgPrice").toDouble(), 0);
  EXPECT_EQ(row.get("platform").toString(), QString());
  // The fallback passed here is true, so a false result shows that the row holds a real false and
  // not a null that would take the fallback.
  EXPECT_EQ(row.get("isPerpetual").toBool(true), false);
  EXPECT_EQ(row.get("tp").toDouble(), 3100.5);
  EXPECT_EQ(row.get("sl").toDouble(), 0);

  // A pending take-profit shows until the exchange confirms it.
  controller().setPendingFuturesTpSl(row, 3200, std::nullopt);
  // The source still says 3100.5, so 3200 can come from nowhere but the pending value. The nullopt
  // in the call above leaves the stop-loss without a pending price.
  EXPECT_EQ(FuturesPositionListView::buildDisplayRow(source, controller().futuresPositions()).get("tp").toDouble(),
            3200);
}

TEST_F(FuturesPositionListTest, CellsShowSizesPricesSidesAndRatiosInTheirColours) {
  struct Case {
    const char* name;
    Fields fields;
    Column column;
    QStringList texts;
    std::vector<QRgb> colours;  // per line; 0: the palette's white
  };
  // The position side decides when it is LONG or SHORT, and BOTH hands the decision to the order
  // side: BUY with SHORT is a short, BUY with BOTH a long. The two ratios come in different units:
  // marginRatio is a fraction, so 0.0123 shows as 1.23%, while pnlRatio is already in percent, so
  // 15.384 shows as 15.38%. The size column shows the notional without its sign, not the qty. A
  // profit of zero is green but a return of zero is grey.
  const std::vector<Case> cases = {
      {"long side", {}, kSide, {"long_position_label"}, {kBlue}},
      {"one-way short",
       {{"side", Value("SELL")}, {"positionSide", Value("BOTH")}},
       kSide,
       {"short_position_label"},
       {kRed}},
      {"hedge short",
       {{"side", Value("BUY")}, {"positionSide", Value("SHORT")}},
       kSide,
       {"short_position_label"},
       {kRed}},
      {"one-way long",
       {{"side", Value("BUY")}, {"positionSide", Value("BOTH")}},
       kSide,
       {"long_position_label"},
       {kBlue}},
      {"short size without minus, in the quote asset", {{"notional", Value(-32500)}}, kSize, {"32,500.00 USDT"}, {0}},
      {"size not told yet", {{"notional", Value(0)}}, kSize, {"--"}, {0}},
      {"price from text", {{"openAvgPrice", Value("64000.5")}}, kOpen, {"64,000.5000"}, {0}},
      {"unreadable price", {{"openAvgPrice", Value("n/a")}}, kOpen, {"--"}, {0}},
      {"liquidation price", {}, kLiquidation, {"52,000.0000"}, {0}},
      {"liquidation price not told yet", {{"closePrice", Value(0)}}, kLiquidation, {"--"}, {0}},
      {"current price not told yet", {{"currentPrice", Value()}}, kPrice, {"--"}, {0}},
      {"margin and ratio", {}, kMargin, {"3,250.00", "1.23%"}, {0, 1}},
      {"pnl zero is green", {{"unrealizedPnl", Value(0)}}, kPnl, {"0.00"}, {kGreen}},
      {"pnl loss", {{"unrealizedPnl", Value(-12.5)}}, kPnl, {"-12.50"}, {kRed}},
      {"return zero is grey", {{"pnlRatio", Value(0)}}, kReturn, {"0.00%"}, {kGrey}},
      {"return gain", {{"pnlRatio", Value(15.384)}}, kReturn, {"15.38%"}, {kGreen}},
      {"return loss", {{"pnlRatio", Value("-2.5")}}, kReturn, {"-2.50%"}, {kRed}},
  };
  show();
  for (const Case& c : cases) {
    // The same list takes one case after another, so a case would also fail if text or colour from
    // the one before it stayed in the cell.
    setPositions({position(c.fields)});
    FuturesPositionTextCell* shown = textCell(pageList(), 0, c.column);
    ASSERT_NE(shown, nullptr) << c.name;
    ASSERT_EQ(shown->lines().size(), static_cast<size_t>(c.texts.size())) << c.name;
    for (int i = 0; i < c.texts.size(); ++i) {
      const FuturesPositionTextCell::Line& line = shown->lines()[static_cast<size_t>(i)];
      EXPECT_EQ(line.text, c.texts[i]) << c.name;
      const QRgb wanted = c.colours[static_cast<size_t>(i)];
      // Three kinds of expectation share this number: above 1 it is an exact colour, 0 means the
      // strong text role, and 1 leaves the colour of that line unchecked, as for the margin ratio.
      if (wanted > 1) {
        EXPECT_EQ(line.color.resolve().rgba(), wanted) << c.name;
      } else if (wanted == 0) {
        EXPECT_EQ(line.color, KitColor(KitColorRole::strongText)) << c.name;
      }
    }
  }
}

TEST_F(FuturesPositionListTest, PricesShowAtTheTickOfTheirSymbolAndSizesInTheirQuoteAsset) {
  // The second argument is the tick that the case names refer to. It sets the decimals of a price:
  // 64000.26 at tick 0.1 shows as 64,000.3, 3902.7 at 0.01 as 3,902.70, and 0.0123456 at 0.00001
  // as 0.01235. DOGEUSDT is left out on purpose, and its price falls back to four decimals.
  config->futuresSymbolCatalog().assign({binanceCatalogRow("BTCUSDT", "0.1", "0.001"),
                                         binanceCatalogRow("ETHUSDT", "0.01", "0.001"),
                                         binanceCatalogRow("PEPEUSDT", "0.00001", "1")});
  struct Case {
    const char* name;
    Fields fields;
    Column column;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"tick 0.1", {{"openAvgPrice", Value(64000.26)}}, kOpen, "64,000.3"},
      {"tick 0.01", {{"symbol", Value("ETHUSDT")}, {"closePrice", Value(3902.7)}}, kLiquidation, "3,902.70"},
      {"tick 0.00001", {{"symbol", Value("PEPEUSDT")}, {"currentPrice", Value(0.0123456)}}, kPrice, "0.01235"},
      {"unknown symbol", {{"symbol", Value("DOGEUSDT")}, {"openAvgPrice", Value(0.5)}}, kOpen, "0.5000"},
      {"the size is an amount of the quote", {{"notional", Value(975.194)}}, kSize, "975.19 USDT"},
  };
  show();
  for (const Case& c : cases) {
    setPositions({position(c.fields)});
    FuturesPositionTextCell* shown = textCell(pageList(), 0, c.column);
    ASSERT_NE(shown, nullptr) << c.name;
    EXPECT_EQ(shown->lines().front().text, QString::fromUtf8(c.text)) << c.name;
  }
  // The take-profit cell is of another class than the text cells above, so its use of the tick is
  // checked separately: 3500 at 0.01 reads 3,500.00.
  setPositions({position({{"symbol", Value("ETHUSDT")}, {"takeProfitPrice", Value(3500)}})});
  EXPECT_EQ(priceCell(pageList(), 0, kTp)->options().displayText, QStringLiteral("3,500.00"));
}

TEST_F(FuturesPositionListTest, TheSideReadsLongOrShortInTheCurrentLanguage) {
  ScopedLocale english{kLocaleEnUs};
  show();
  setPositions({position()});
  FuturesPositionTextCell* side = textCell(pageList(), 0, kSide);
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->shownText(0), QStringLiteral("Long"));
  ScopedLocale chinese{kLocaleZhCn};
  settle();
  // The same pointer means the cell was not rebuilt. It holds the key of the word and looks up the
  // translation when it is shown, so a language change needs no new rows.
  EXPECT_EQ(textCell(pageList(), 0, kSide), side);
  EXPECT_EQ(side->shownText(0), tr("long_position_label"));
  // Comparing with tr() alone would also pass if the switch had changed nothing, since both sides
  // would then still read "Long".
  EXPECT_NE(side->shownText(0), QStringLiteral("Long"));
}

// A text cell works out its size and its cut texts once per lines and
// language: after each change it measures, shows and paints what a cell
// made for the new lines (at the same size) does.
TEST_F(FuturesPositionListTest, ATextCellFollowsItsLinesWidthAndLanguageAsAFreshCellDoes) {
  using Line = FuturesPositionTextCell::Line;
  ScopedLocale english{kLocaleEnUs};
  const auto picture = [](FuturesPositionTextCell& cell) {
    QImage image(cell.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and a cell need not paint its whole area. Filling it
    // first makes two renders of equal cells compare equal.
    image.fill(Qt::black);
    cell.render(&image);
    return image;
  };
  const auto expectAsFresh = [&](FuturesPositionTextCell& kept, const char* step) {
    // The fresh cell takes its lines from the kept one, so a difference can come only from what
    // the kept cell remembers: its measured size, its cut texts or its painting. It gets the same
    // size before the comparison because the cut depends on the width.
    FuturesPositionTextCell fresh(kept.lines());
    fresh.resize(kept.size());
    EXPECT_EQ(kept.sizeHint(), fresh.sizeHint()) << step;
    for (int i = 0; i < static_cast<int>(kept.lines().size()); ++i)
      EXPECT_EQ(kept.shownText(i), fresh.shownText(i)) << step;
    EXPECT_TRUE(picture(kept) == picture(fresh)) << step;
  };
  // The last member, true, marks the text as a key to translate; without it, as for the amounts
  // below, the text is shown as it stands.
  FuturesPositionTextCell kept({Line{QStringLiteral("long_position_label"), KitColorRole::buySide, true}});
  kept.resize(100, 36);
  expectAsFresh(kept, "first lines");
  kept.setLines({Line{QStringLiteral("61,234.56 USDT")}, Line{QStringLiteral("1.23%"), KitColorRole::secondaryText}});
  expectAsFresh(kept, "two lines");
  kept.resize(40, 36);
  expectAsFresh(kept, "narrower: cut");
  // Lines and width both change before the next check, so a text cut for the earlier 40 pixels, or
  // measured for the earlier lines, would show up as a difference.
  kept.setLines({Line{QStringLiteral("cross_margin_mode_label"), KitColorRole::strongText, true}});
  kept.resize(200, 36);
  expectAsFresh(kept, "a translated line");
  const QSize englishHint = kept.sizeHint();
  ScopedLocale chinese{kLocaleZhCn};
  settle();
  expectAsFresh(kept, "in Chinese");
  // Shows that the language switch really altered the measured text; with equal sizes the
  // comparison in Chinese would prove little about the remembered size.
  EXPECT_NE(kept.sizeHint(), englishHint);
}

TEST_F(FuturesPositionListTest, TheSymbolBlockTagsTheContractAndTheMarginModeWithTheLeverage) {
  struct Case {
    Fields fields;
    QString symbol;
    QStringList tags;
  };
  // The margin mode is read without regard to case. A missing mode counts as isolated, a leverage
  // given as text works like a number, and a missing leverage shows as "--" without the x.
  const std::vector<Case> cases = {
      {{}, "BTC/USDT", {tr("perpetual"), tr("cross_margin_mode_label") + " 10x"}},
      {{{"isPerpetual", Value(false)}, {"marginType", Value("ISOLATED")}, {"leverage", Value("20")}},
       "BTC/USDT",
       {tr("delivery_label"), tr("isolated_margin_mode_label") + " 20x"}},
      {{{"leverage", Value()}, {"marginType", Value()}},
       "BTC/USDT",
       {tr("perpetual"), tr("isolated_margin_mode_label") + " --"}},
  };
  show();
  for (const Case& c : cases) {
    setPositions({position(c.fields)});
    auto* block = qobject_cast<FuturesPositionSymbolBlock*>(cell(pageList(), 0, kSymbol));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->symbolText(), GeneralUtils::normalizeSymbolPair(Value("BTCUSDT")));
    EXPECT_EQ(block->tagTexts(), c.tags);
  }

  // A language switch shows the new words without a rebuild.
  setPositions({position()});
  auto* block = qobject_cast<FuturesPositionSymbolBlock*>(cell(pageList(), 0, kSymbol));
  ScopedLocale chinese{kLocaleZhCn};
  settle();
  // The block is the same widget as before the switch, so the new words below come from the block
  // itself and not from a newly made cell.
  EXPECT_EQ(cell(pageList(), 0, kSymbol), block);
  EXPECT_EQ(block->tagTexts(), (QStringList{tr("perpetual"), tr("cross_margin_mode_label") + " 10x"}));
  EXPECT_NE(block->tagTexts().front(), QStringLiteral("Perpetual"));
}

TEST_F(FuturesPositionListTest, TakeProfitAndStopLossCellsShowTheResolvedPriceAndItsIdentity) {
  struct Case {
    const char* name;
    Value tp;
    QString display;
    std::optional<double> initial;
  };
  // The shown text and the price an editor starts from follow different rules. Zero and absent
  // give "--" and no starting price, but -5 is still shown as -5.0000 while the editor gets no
  // starting price, since that must be above zero.
  const std::vector<Case> cases = {
      {"set", Value(70000), "70,000.0000", 70000.0},
      {"zero", Value(0), "--", std::nullopt},
      {"absent", Value(), "--", std::nullopt},
      {"negative", Value(-5), "-5.0000", std::nullopt},
  };
  show();
  for (const Case& c : cases) {
    setPositions({position({{"takeProfitPrice", c.tp}})});
    InlineTpSlCell* tp = priceCell(pageList(), 0, kTp);
    ASSERT_NE(tp, nullptr) << c.name;
    EXPECT_EQ(tp->options().displayText, c.display) << c.name;
    EXPECT_EQ(tp->options().initialValue, c.initial) << c.name;
    EXPECT_EQ(tp->options().labelKey, QStringLiteral("take_profit_hint"));
    // The identity joins the kind of cell, the account key, the symbol, the position side and the
    // order side. It has no row number or price in it, so a cell can be matched to its position
    // after rows move or prices change.
    EXPECT_EQ(tp->options().identity, "tp_" + key + "_BTCUSDT_LONG_BUY");
  }
  // The loop changed nothing but the take-profit, so the stop-loss still has its default of 60000,
  // shown with four decimals because no catalog gives a tick here.
  InlineTpSlCell* sl = priceCell(pageList(), 0, kSl);
  EXPECT_EQ(sl->options().displayText, QStringLiteral("60,000.0000"));
  EXPECT_EQ(sl->options().labelKey, QStringLiteral("stop_loss_hint"));
  EXPECT_EQ(sl->options().color->resolve().rgba(), kRed);
  EXPECT_EQ(sl->options().identity, "sl_" + key + "_BTCUSDT_LONG_BUY");

  // A TP of 0 opens an empty editor.
  setPositions({position({{"takeProfitPrice", Value(0)}})});
  tapPrice(priceCell(pageList(), 0, kTp));
  ASSERT_TRUE(priceCell(pageList(), 0, kTp)->isEditing());
  // The field has to be empty; neither "0" nor the "--" shown in the cell may end up as text to
  // edit.
  EXPECT_EQ(priceCell(pageList(), 0, kTp)->field()->text(), QString());
}

TEST_F(FuturesPositionListTest, WithoutPositionsTheTableShowsNoDataAndTheSummaryBarZeros) {
  show();
  // Another account's position is not this account's.
  setPositions({position({{"accountKey", Value("id:8")}})});
  FuturesPositionListView& list = pageList();
  EXPECT_TRUE(list.displayRows().empty());
  QWidget* empty = list.table()->options().emptyChild;
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->isVisible());
  auto* text = empty->findChild<TextWidget*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), tr("no_data"));
  ASSERT_NE(list.summaryBar(), nullptr);
  QStringList values;
  // The values stand in the order balance, unrealized profit, position size, margin. Here they
  // have four decimals, against two once a balance or positions in USDT are shown.
  for (int i = 0; i < 4; ++i) values << list.summaryBar()->valueWidget(i)->text();
  EXPECT_EQ(values, (QStringList{"0.0000", "0.0000", "0.0000", "0.0000"}));
  // A profit of zero is neutral in the bar, unlike in the table's profit column, where zero is
  // green.
  EXPECT_EQ(list.summaryBar()->valueWidget(1)->options().color, KitColor(KitColorRole::strongText));
}

TEST_F(FuturesPositionListTest, TheSummaryBarSumsTheShownPositionsAndWritesTheBalances) {
  Value account = AppConstants::apiAccount().items().front();
  // The lower-case "usdt" checks that the bar writes asset names in capitals.
  account.insert("balance", Value(ValueList{Value::object({{"asset", Value("usdt")}, {"amount", Value(1234.5)}}),
                                            Value::object({{"asset", Value("USDC")}, {"amount", Value(10)}})}));
  AppConstants::apiAccount().assign({account});
  show();
  // The profits add up to −20 + 5 = −15 and the margins to 100 + 50 = 150, both written out below.
  // The total size is compared with what the summary function returns, so this test does not
  // settle how the negative notional enters the sum.
  setPositions({position({{"unrealizedPnl", Value(-20)}, {"margin", Value(100)}, {"notional", Value(-1000)}}),
                position({{"symbol", Value("ETHUSDT")}, {"unrealizedPnl", Value(5)}, {"margin", Value(50)}})});
  FuturesPositionSummaryBar* bar = pageList().summaryBar();
  ASSERT_NE(bar, nullptr);
  const FuturesPositionSummary sums = HomeDataListController::buildFuturesPositionSummary(pageList().displayRows());
  EXPECT_EQ(bar->valueWidget(0)->text(), QStringLiteral("1,234.50 USDT / 10.00 USDC"));
  EXPECT_EQ(bar->valueWidget(1)->text(), NumberFormatUtils::formatAmount(sums.floatingPnl, QStringLiteral("USDT")));
  EXPECT_EQ(bar->valueWidget(1)->text(), QStringLiteral("-15.00"));
  EXPECT_EQ(bar->valueWidget(1)->options().color->resolve().rgba(), kRed);
  EXPECT_EQ(bar->valueWidget(2)->text(), NumberFormatUtils::formatAmount(sums.totalPositionSize, "USDT") + " USDT");
  EXPECT_EQ(bar->valueWidget(3)->text(), QStringLiteral("150.00"));
  QStringList labels;
  for (auto* label : bar->findChildren<TextWidget*>()) {
    // The values are literal texts and are skipped; what remains are the labels with their
    // translation keys, in the order the bar created them.
    if (label->options().literal) continue;
    labels << label->sourceText();
  }
  EXPECT_EQ(labels, (QStringList{"account_balance", "unrealized_pnl", "total_position_size", "total_margin"}));

  // A new balance in the account list reaches the bar.
  account.insert("balance", Value(ValueList{Value::object({{"asset", Value("USDT")}, {"amount", Value(99)}})}));
  AppConstants::apiAccount().assign({account});
  settle();
  EXPECT_EQ(pageList().summaryBar()->valueWidget(0)->text(), QStringLiteral("99.00 USDT"));
}

TEST(FuturesPositionSummaryBarText, JoinsTheBalanceEntriesOrFallsBackToTheBalanceAndAsset) {
  struct Case {
    std::vector<FuturesPositionBalance> entries;
    double balance;
    QString asset;
    QString text;
  };
  // Entries win over the single balance even when they carry no asset: 42 is shown, not the 7 USDT
  // beside it. An asset is trimmed and put in capitals, so " usdt " gives "12.00 USDT". With an
  // empty asset the amount gets four decimals and no suffix.
  const std::vector<Case> cases = {
      // Dollar assets in cents, others with four decimals.
      {{{"USDT", 1000}, {"usdc", 5.5}, {"BTC", 0.5}}, 0, "", "1,000.00 USDT / 5.50 USDC / 0.5000 BTC"},
      {{{"", 42}}, 7, "USDT", "42.0000"},
      {{}, 12, " usdt ", "12.00 USDT"},
      {{}, 12, "", "12.0000"},
      {{}, 0, "", "0.0000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FuturesPositionSummaryBar::balanceText(c.entries, c.balance, c.asset), c.text) << c.text.toStdString();
  }
  EXPECT_EQ(FuturesPositionSummaryBar::pnlColor(0), KitColor(KitColorRole::strongText));
  EXPECT_EQ(FuturesPositionSummaryBar::pnlColor(0.01).resolve().rgba(), kGreen);
  EXPECT_EQ(FuturesPositionSummaryBar::pnlColor(-0.01).resolve().rgba(), kRed);
}

TEST_F(FuturesPositionListTest, ThePendingCloseSpinsItsButtonAndLeavesBothWithoutAction) {
  // The width keeps the action column inside the window, where the clicks below can reach its
  // buttons.
  show(1600);
  setPositions({position()});
  FuturesPositionListView& list = recordedList();
  const Value row = list.displayRows().front();

  struct Case {
    const char* name;
    bool partial;
    bool leftSpins, rightSpins;
    QString leftTip, rightTip;
  };
  const std::vector<Case> cases = {
      {"partial", true, true, false, "closing_label", "close_all_positions"},
      {"full", false, false, true, "partial_close", "closing_label"},
  };
  for (const Case& c : cases) {
    // The last argument says which close is running, partial or full, and so which button spins.
    // The other button keeps its own tooltip but must not react either, so that a second close
    // cannot be started from the row meanwhile.
    controller().setFuturesPositionClosing(row, true, c.partial);
    settle();
    FuturesPositionActionCell* actions = actionCell(list, 0);
    ASSERT_NE(actions, nullptr) << c.name;
    ButtonWidget* left = actions->partialCloseButton();
    ButtonWidget* right = actions->closeAllButton();
    EXPECT_EQ(left->options().loading, c.leftSpins) << c.name;
    EXPECT_EQ(right->options().loading, c.rightSpins) << c.name;
    EXPECT_EQ(left->options().tooltip, c.leftTip) << c.name;
    EXPECT_EQ(right->options().tooltip, c.rightTip) << c.name;
    EXPECT_FALSE(left->reacts()) << c.name;
    EXPECT_FALSE(right->reacts()) << c.name;
    // These clicks go through the window, so the empty records show that the buttons ignore real
    // input and do not just report that they would.
    click(left);
    click(right);
    EXPECT_TRUE(recorded->partialCloses.empty()) << c.name;
    EXPECT_TRUE(recorded->closeAlls.empty()) << c.name;
    // Cleared with the same partial flag it was set with, so the next case, and the checks after
    // the loop, start with no close pending.
    controller().setFuturesPositionClosing(row, false, c.partial);
    settle();
  }

  // Cleared: both act again on the clicked row; Close all asks the page (which confirms first).
  FuturesPositionActionCell* actions = actionCell(list, 0);
  EXPECT_TRUE(actions->partialCloseButton()->reacts());
  EXPECT_FALSE(actions->partialCloseButton()->options().loading);
  click(actions->partialCloseButton());
  // The cell is looked up again because click() settles after the first button, and the table may
  // update its cells in that time.
  click(actionCell(list, 0)->closeAllButton());
  ASSERT_EQ(recorded->partialCloses.size(), 1u);
  ASSERT_EQ(recorded->closeAlls.size(), 1u);
  EXPECT_EQ(recorded->partialCloses.front(), row);
  EXPECT_EQ(recorded->closeAlls.front(), row);
}

// A push under the same close state keeps the position's action cell and
// its buttons; they act on the newest row, and a close started afterwards
// still spins its button.
TEST_F(FuturesPositionListTest, ThePositionsActionCellFollowsAPushedRow) {
  show(1600);
  setPositions({position()});
  FuturesPositionListView& list = recordedList();
  FuturesPositionActionCell* kept = actionCell(list, 0);
  ASSERT_NE(kept, nullptr);
  ButtonWidget* left = kept->partialCloseButton();
  // A copy, not a reference: the options are compared after the push, when the button might have
  // changed its own.
  const ButtonWidgetOptions shown = left->options();

  setPositions({position({{"currentPrice", Value(66000.25)}})});
  settle();
  ASSERT_EQ(actionCell(list, 0), kept);
  EXPECT_EQ(kept->partialCloseButton(), left);
  EXPECT_EQ(left->options(), shown);
  // The button is the one made for the first row, so the records tell whether its action reads the
  // current row. An action bound to the old row would hand over a currentPrice of 65000 and not
  // 66000.25.
  click(left);
  click(kept->closeAllButton());
  const Value newest = list.displayRows().front();
  EXPECT_EQ(newest.get("currentPrice").toDouble(), 66000.25);
  ASSERT_EQ(recorded->partialCloses.size(), 1u);
  ASSERT_EQ(recorded->closeAlls.size(), 1u);
  EXPECT_EQ(recorded->partialCloses.front(), newest);
  EXPECT_EQ(recorded->closeAlls.front(), newest);

  // The close state and the prices change together here, so the kept cell has to update its
  // buttons and its row in place. Both buttons must stop reacting, though a partial close spins
  // only the left one.
  controller().setFuturesPositionClosing(newest, true, true);
  setPositions({position({{"currentPrice", Value(66100.5)}})});
  settle();
  ASSERT_EQ(actionCell(list, 0), kept);
  EXPECT_TRUE(left->options().loading);
  EXPECT_FALSE(left->reacts());
  EXPECT_FALSE(kept->closeAllButton()->reacts());
}

TEST_F(FuturesPositionListTest, ARightClickOnARowAsksForThePositionMenuWithItsDisplayRow) {
  show();
  setPositions({position(), position({{"symbol", Value("ETHUSDT")}})});
  FuturesPositionListView& list = recordedList();
  QWidget* body = list.table()->body();
  // rowRect() is in the table's coordinates while the click goes to the body, so the point is
  // mapped from one to the other. Only its height is used; x is fixed at 40.
  const QPoint second = body->mapFrom(list.table(), list.table()->rowRect(1).center().toPoint());
  QTest::mouseClick(body, Qt::RightButton, {}, QPoint(40, second.y()));
  settle();
  ASSERT_EQ(recorded->menus.size(), 1u);
  EXPECT_EQ(recorded->menus.front(), list.displayRows()[1]);
}

// The price cells are drawn by the table and take the pointer through it,
// showing as their widget only while an edit is open.
TEST_F(FuturesPositionListTest, APriceCellTakesThePointerAsItsOwnWidgetWouldAndShowsAsOneOnlyWhileEditing) {
  show();
  setPositions({position(), position({{"symbol", Value("ETHUSDT")}})});
  FuturesPositionListView& list = recordedList();
  QWidget* body = list.table()->body();
  InlineTpSlCell* tp = priceCell(list, 1, kTp);
  ASSERT_NE(tp, nullptr);
  EXPECT_TRUE(tp->isHidden()) << "drawn by the table";
  // The cell is hidden but keeps its geometry, so its place in the window can still be worked out.
  // The same point serves the hover, the right press and the press that is dragged away.
  const QPoint onPrice = tp->mapTo(window.get(), QPoint(4, tp->height() / 2));

  // Its hand over the price, the body's arrow beside it.
  QTest::mouseMove(window->windowHandle(), onPrice);
  EXPECT_EQ(body->cursor().shape(), Qt::PointingHandCursor);
  // The same height as the price but near the left edge of the body, so the cursor has to change
  // because of the cell's bounds and not because of the row.
  QTest::mouseMove(window->windowHandle(), body->mapTo(window.get(), QPoint(2, tp->geometry().center().y())));
  EXPECT_EQ(body->cursor().shape(), Qt::ArrowCursor);

  // A right press on it selects the row and asks for its menu, once; no edit.
  QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, onPrice);
  settle();
  ASSERT_EQ(recorded->menus.size(), 1u);
  EXPECT_EQ(recorded->menus.front(), list.displayRows()[1]);
  EXPECT_EQ(list.table()->selectedRow(), 1);
  EXPECT_FALSE(tp->isEditing());
  EXPECT_TRUE(tp->isHidden());

  // A press that leaves the cell before its release is no tap.
  QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, onPrice);
  // The release falls near the body's top left corner, outside the cell. An edit must need both
  // press and release on the price.
  QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, body->mapTo(window.get(), QPoint(2, 2)));
  settle();
  EXPECT_FALSE(tp->isEditing());

  // A tap opens the editor on the widget, the table selecting the row.
  tapPrice(priceCell(list, 0, kTp));
  InlineTpSlCell* first = priceCell(list, 0, kTp);
  ASSERT_TRUE(first->isEditing());
  EXPECT_FALSE(first->isHidden());
  ASSERT_NE(first->field(), nullptr);
  EXPECT_TRUE(first->field()->isVisible());
  EXPECT_EQ(list.table()->selectedRow(), 0);
  // Still the one menu from the right press: opening an editor with the left button must not ask
  // for another.
  EXPECT_EQ(recorded->menus.size(), 1u);

  // A tap on another price ends that edit (the table draws it again once
  // the keyboard has left it) and opens this one.
  tapPrice(tp);
  EXPECT_FALSE(first->isEditing());
  EXPECT_TRUE(first->isHidden());
  ASSERT_TRUE(tp->isEditing());
  EXPECT_FALSE(tp->isHidden());

  // Its cancel button ends it; the cell stays a widget only while it keeps the keyboard.
  click(tp->cancelButton());
  EXPECT_FALSE(tp->isEditing());
  EXPECT_EQ(tp->isHidden(), !tp->hasFocus());
  // Neither leaving the first edit for another price nor cancelling the second one may submit
  // anything.
  EXPECT_TRUE(recorded->submits.empty());
}

// The table keeps a price cell's pixels while its look stays: a new price
// or a cleared one shows as on a fresh list of the same rows.
TEST_F(FuturesPositionListTest, APushedPriceDrawsAsOnAFreshList) {
  show();
  setPositions({position(), position({{"symbol", Value("ETHUSDT")}, {"stopLossPrice", Value(0)}})});
  FuturesPositionListView& list = recordedList();
  const auto picture = [](FuturesPositionListView& of) { return of.table()->body()->grab().toImage(); };
  // The pushes build on one another in the same list. The second goes from 71000 to no price, and
  // the third brings back the default 70000 while the stop-loss moves to 61000.5. The second row
  // starts with its stop-loss cleared, so the first push also covers a price appearing where "--"
  // was drawn.
  const std::vector<std::pair<const char*, ValueList>> pushes = {
      {"a new take-profit", {position({{"takeProfitPrice", Value(71000)}}), position({{"symbol", Value("ETHUSDT")}})}},
      {"a cleared take-profit", {position({{"takeProfitPrice", Value(0)}}), position({{"symbol", Value("ETHUSDT")}})}},
      {"a new stop-loss and the take-profit back",
       {position({{"stopLossPrice", Value(61000.5)}}), position({{"symbol", Value("ETHUSDT")}})}},
  };
  for (const auto& [name, rows] : pushes) {
    // Drawn twice as it is, so the table keeps its pixels.
    picture(list);
    picture(list);
    setPositions(rows);
    const QImage pushed = picture(list);
    // Built after the push from the same rows and at the same size, so it has no pixels from
    // earlier and serves as the reference. It is deleted at the end of the round so that it does
    // not stay on top of the list under test.
    auto* fresh = new FuturesPositionListView(*page, recorded->actions(), window.get());
    fresh->setGeometry(list.geometry());
    fresh->show();
    settle();
    EXPECT_TRUE(pushed == picture(*fresh)) << name;
    delete fresh;
  }
}

// A push repaints the body but under the cells that stayed; the window then
// shows what a fresh list of the same rows shows, wide enough for every
// column (the action buttons too).
TEST_F(FuturesPositionListTest, AfterAPushTheWindowShowsWhatAFreshListShows) {
  show(1600);
  const Fields eth = {{"symbol", Value("ETHUSDT")}, {"openAvgPrice", Value(3000)}};
  const auto withEth = [&](const Fields& first, const Fields& second = {}) {
    Fields both = eth;
    // The extra fields are appended after the ETH ones, and position() lets the later value win,
    // so a push can override what eth sets.
    both.insert(both.end(), second.begin(), second.end());
    return ValueList{position(first), position(both)};
  };
  setPositions(withEth({}));
  FuturesPositionListView& list = recordedList();
  // The window's own pixels, as its paints left them.
  const auto shown = [&] {
    settle();
    // This takes the window's existing pixels and does not ask the widgets to draw again, as
    // grab() on a widget would. An area the push forgot to repaint therefore still shows its old
    // content. Settling first lets the pending paints happen.
    return window->screen()->grabWindow(window->winId()).toImage();
  };
  struct Push {
    const char* name;
    ValueList rows;
    bool selectSecond = false;
  };
  const std::vector<Push> pushes = {
      {"new prices", withEth({{"currentPrice", Value(65100)}, {"unrealizedPnl", Value(550)}})},
      {"a loss and a cleared take-profit", withEth({{"unrealizedPnl", Value(-20)}, {"takeProfitPrice", Value(0)}})},
      {"another account name", withEth({{"account", Value("Sub")}})},
      {"a new leverage on one row", withEth({}, {{"leverage", Value(20)}})},
      {"the rows swapped", {position({{"symbol", Value("ETHUSDT")}}), position({{"symbol", Value("SOLUSDT")}})}},
      {"a row selected, then new prices", withEth({}, {{"margin", Value(99)}}), true},
  };
  for (const Push& push : pushes) {
    if (push.selectSecond) {
      // The row is selected before the push, so the selection has to survive the new prices and
      // still be painted.
      click(list.table(), {4, int(list.table()->rowRect(1).center().y())});  // beside the cells
      ASSERT_EQ(list.table()->selectedRow(), 1) << push.name;
    }
    setPositions(push.rows);
    const QImage pushed = shown();
    // In its place (the lists' ground lets what is beneath show through).
    list.hide();
    auto* fresh = new FuturesPositionListView(*page, recorded->actions(), window.get());
    fresh->setGeometry(list.geometry());
    fresh->show();
    // A selection belongs to the view and not to the rows, so the fresh list needs the same click
    // before the two pictures can match.
    if (push.selectSecond) click(fresh->table(), {4, int(fresh->table()->rowRect(1).center().y())});
    EXPECT_TRUE(pushed == shown()) << push.name;
    delete fresh;
    list.show();
    // The picture is thrown away; the call is made so that the list is fully painted again before
    // the next push, which is then measured against a settled window.
    shown();
  }
}

TEST_F(FuturesPositionListTest, APushedChangeUpdatesTheRowsAndAClosedPositionLeaves) {
  // Each shown row's take-profit and stop-loss cells name its own position,
  // as a fresh list's cells do.
  const auto identitiesFollowTheirRows = [&](const char* step) {
    const ValueList& rows = pageList().displayRows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      const Value& shown = rows[static_cast<size_t>(i)];
      // cellIdentity() is worked out from the row now shown at this index. A cell left behind at
      // its old index after a reorder would still carry the identity of another position and send
      // its edits there.
      EXPECT_EQ(priceCell(pageList(), i, kTp)->options().identity,
                FuturesPositionListView::cellIdentity(QStringLiteral("tp"), shown))
          << step << ", row " << i;
      EXPECT_EQ(priceCell(pageList(), i, kSl)->options().identity,
                FuturesPositionListView::cellIdentity(QStringLiteral("sl"), shown))
          << step << ", row " << i;
    }
  };
  show();
  setPositions({position(), position({{"symbol", Value("ETHUSDT")}})});
  ASSERT_EQ(pageList().displayRows().size(), 2u);
  identitiesFollowTheirRows("two positions");
  // The same two the other way round, then a third before them.
  setPositions({position({{"symbol", Value("ETHUSDT")}, {"time", Value(qint64(1'700'000'000'500))}}), position()});
  identitiesFollowTheirRows("the other way round");
  setPositions({position({{"symbol", Value("SOLUSDT")}, {"time", Value(qint64(1'700'000'000'900))}}),
                position({{"symbol", Value("ETHUSDT")}, {"time", Value(qint64(1'700'000'000'500))}}), position()});
  ASSERT_EQ(pageList().displayRows().size(), 3u);
  identitiesFollowTheirRows("a third added");
  setPositions({position(), position({{"symbol", Value("ETHUSDT")}})});
  identitiesFollowTheirRows("the third gone");
  orders->futuresPositions.assign({position({{"currentPrice", Value(66000.25)}})});
  // Several announcements in one turn rebuild once, at its end.
  snapshots->versionSignalForMarketType(QStringLiteral("Futures")).update([](int& v) { ++v; });
  snapshots->versionSignalForMarketType(QStringLiteral("Futures")).update([](int& v) { ++v; });
  EXPECT_TRUE(pageList().isRebuildScheduled());
  EXPECT_EQ(pageList().displayRows().size(), 2u);
  settle();
  ASSERT_EQ(pageList().displayRows().size(), 1u);
  EXPECT_EQ(textCell(pageList(), 0, kPrice)->lines().front().text, QStringLiteral("66,000.2500"));

  // The keyword narrows the rows.
  orders->futuresPositions.assign({position(), position({{"symbol", Value("ETHUSDT")}})});
  bumpFuturesSnapshot();
  // The lower-case "eth" must find ETHUSDT, so the match ignores case.
  controller().keyword().set(QStringLiteral("eth"));
  settle();
  ASSERT_EQ(pageList().displayRows().size(), 1u);
  EXPECT_EQ(pageList().displayRows().front().get("symbol").toString(), QStringLiteral("ETHUSDT"));
}

TEST_F(FuturesPositionListTest, ATypedTakeProfitReachesTheSubmitWithTheRowAndAClearedStopLossClears) {
  show();
  setPositions({position()});
  FuturesPositionListView& list = recordedList();
  InlineTpSlCell* tp = priceCell(list, 0, kTp);
  tapPrice(tp);
  ASSERT_TRUE(priceCell(list, 0, kTp)->isEditing());
  QLineEdit* field = priceCell(list, 0, kTp)->field();
  // The editor opens with the current price in it; selecting it all makes the typed digits replace
  // it and not join it.
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("71000.5"));
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  ASSERT_EQ(recorded->submits.size(), 1u);
  EXPECT_EQ(recorded->submits[0].row, list.displayRows().front());
  EXPECT_EQ(recorded->submits[0].change.tp, 71000.5);
  // A submit carries only the side that was edited. With neither a value nor its clear flag set,
  // the stop-loss counts as untouched.
  EXPECT_FALSE(recorded->submits[0].change.sl.has_value());
  EXPECT_FALSE(recorded->submits[0].change.clearTp);

  tapPrice(priceCell(list, 0, kSl));
  field = priceCell(list, 0, kSl)->field();
  ASSERT_NE(field, nullptr);
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  ASSERT_EQ(recorded->submits.size(), 2u);
  // Clearing is told by its own flag and not by a price of 0. That keeps an emptied field apart
  // from one that was never edited, as neither has a value.
  EXPECT_TRUE(recorded->submits[1].change.clearSl);
  EXPECT_FALSE(recorded->submits[1].change.clearTp);
  EXPECT_FALSE(recorded->submits[1].change.sl.has_value());
}

TEST_F(FuturesPositionListTest, AnEditInProgressSurvivesAPushedRefresh) {
  show();
  setPositions({position(), position({{"symbol", Value("ETHUSDT")}})});
  FuturesPositionListView& list = recordedList();
  tapPrice(priceCell(list, 1, kTp));
  QLineEdit* field = priceCell(list, 1, kTp)->field();
  ASSERT_NE(field, nullptr);
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("4000"));
  // A QPointer turns null when its widget is destroyed, so the comparison below cannot match by
  // chance a new cell placed at the old address.
  QPointer<InlineTpSlCell> before = priceCell(list, 1, kTp);

  // A push with new prices updates the cells in place.
  orders->futuresPositions.assign({position({{"currentPrice", Value(65100)}}),
                                   position({{"symbol", Value("ETHUSDT")}, {"currentPrice", Value(3300)}})});
  bumpFuturesSnapshot();
  // Widgets released with deleteLater() are normally destroyed once control is back in the event
  // loop. Sending those events now makes sure that a cell the table had discarded is really gone
  // before the checks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  InlineTpSlCell* after = priceCell(list, 1, kTp);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after, before.data()) << "the same cell, its field still focused";
  ASSERT_TRUE(after->isEditing());
  // The typed 4000 was not submitted yet. The push brings a row whose take-profit is still 70000,
  // and that must not overwrite the text being edited.
  EXPECT_EQ(after->field()->text(), QStringLiteral("4000"));
  EXPECT_FALSE(priceCell(list, 0, kTp)->isEditing());
  EXPECT_TRUE(recorded->submits.empty());

  // The position closes: its edit goes with it.
  orders->futuresPositions.assign({position()});
  bumpFuturesSnapshot();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The store is asked by identity because the row index says nothing once the position has gone.
  // If the entry stayed, a later position with the same account, symbol and sides could meet the
  // old edit.
  EXPECT_FALSE(list.cellStore().contains("tp_" + key + "_ETHUSDT_LONG_BUY"));
}

}  // namespace
}  // namespace kw::test
