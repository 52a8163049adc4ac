// The spot tables of the positions panel: each tab's columns and rows, the
// empty states, the search keyword, the cells the tables draw themselves,
// the take-profit and stop-loss cells of a merged row (edit, clear, Enter,
// a tap outside, a push while editing) and the cancel button, on the
// offscreen platform.
#include "common/utils/utility_service_bridge.h"
#include "data_list_page_fixture.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/data_list/view/spot_order_list_view.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell.h"
#include "pages/main/home/data_list/widgets/spot_order_cells.h"
#include "spot_order_lists_test_rows.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

#include <QApplication>

namespace kw::test {
namespace {

using namespace spot_rows;

// Open-order columns by place.
enum OpenColumn {
  kAccount, kSymbol, kType, kSide, kTrigger, kPrice, kExecuted, kQty, kTurnover, kTakeProfit, kStopLoss, kStatus,
  kTime, kAction
};

constexpr QRgb kGreen = 0xFF5ECC89;
constexpr QRgb kRed = 0xFFED201D;
constexpr QRgb kBlue = 0xFF32A5E4;
constexpr QRgb kGrey = 0xFF808080;

// What the rows asked for, recorded.
struct Recorded {
  struct Change {
    Value row;
    HomeDataListPage::SpotTpSlChange change;
  };
  std::vector<Value> menus, cancels;
  std::vector<Change> changes;
  QStringList errors;
  bool accept = true;

  SpotOrderListActions actions() {
    SpotOrderListActions a;
    a.showContextMenu = [this](QWidget*, const AppTableTap&, const Value& row) { menus.push_back(row); };
    a.cancel = [this](QWidget*, const Value& row) { cancels.push_back(row); };
    a.submitTpSl = [this](Value row, HomeDataListPage::SpotTpSlChange change) -> QCoro::Task<bool> {
      changes.push_back({std::move(row), change});
      co_return accept;
    };
    a.showError = [this](const QString& message) { errors << message; };
    return a;
  }
};

class SpotOrderListsTest : public DataListPageTest {
 protected:
  void SetUp() override {
    DataListPageTest::SetUp();
    locale.emplace(kLocaleEnUs);
    config->marketMode().set(QStringLiteral("Spot"));
    putOrderService();
    key = logInMainAccount();
    panel = &ServiceRegistry::instance().put(std::make_unique<HomeDataListController>());
  }
  void TearDown() override {
    window.reset();
    DataListPageTest::TearDown();
  }

  // The spot body on the tab, over the rows the test holds.
  SpotOrderListView& showView(int tab, int width = 1600) {
    panel->currentTabIndex().set(tab);
    window = std::make_unique<QWidget>();
    window->resize(width, 360);
    SpotOrderListSources sources;
    sources.openOrders = [this] { return open; };
    sources.historyOrders = [this] { return history; };
    sources.historyTrades = [this] { return trades; };
    sources.assetRows = [this] { return assets; };
    view = new SpotOrderListView(*panel, std::move(sources), recorded.actions(), window.get());
    view->setGeometry(0, 0, width, 360);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    return *view;
  }
  // A push: the rows change and the view hears of it.
  void push(ValueList rows) {
    open = std::move(rows);
    view->scheduleRebuild();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  AppTable* table() const { return view->table(); }
  QWidget* cell(int row, int column) const { return table()->cellWidget(row, column); }
  SpotTextCell* textAt(int row, int column) const { return qobject_cast<SpotTextCell*>(cell(row, column)); }
  // The open orders' time cells, row by row.
  QStringList timesShown() const {
    QStringList out;
    for (int r = 0; r < int(view->rows().size()); ++r) {
      SpotTextCell* text = textAt(r, kTime);
      out << (text ? text->text() : QStringLiteral("(none)"));
    }
    return out;
  }
  InlineTpSlCell* editorAt(int row, int column) const { return qobject_cast<InlineTpSlCell*>(cell(row, column)); }
  // A leg of the terminal's take-profit and stop-loss group of the account.
  Value leg(const char* group, const char* id, const char* suffix, const char* type, double price) const {
    return limitOrder(key, QString::fromLatin1(id),
                      {{"clientOrderId", Value(QStringLiteral("jv_spot_tpsl_%1_%2").arg(group, suffix))},
                       {"type", Value(type)},
                       {"price", Value(price)}});
  }
  // The texts of every cell of the rows shown, as they read now.
  QStringList cellTexts() const {
    QStringList out;
    for (int r = 0; r < int(view->rows().size()); ++r) {
      for (int c = 0; c < int(table()->options().columns.size()); ++c) {
        if (SpotTextCell* text = textAt(r, c)) out << text->text();
        if (InlineTpSlCell* editor = editorAt(r, c)) out << editor->options().displayText;
      }
    }
    return out;
  }
  QStringList columnKeys() const {
    QStringList keys;
    for (const AppTableColumn& c : table()->options().columns) keys << c.key;
    return keys;
  }
  // The empty state's text as shown.
  QString emptyText() const {
    QWidget* empty = table()->options().emptyChild;
    if (!empty) return {};
    auto* text = empty->findChild<TextWidget*>();
    return text ? text->text() : QString();
  }
  void clickOn(QWidget* target, QPoint at = QPoint(6, 8)) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window.get(), at));
    QApplication::processEvents();
  }
  void drain() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      time.runPending();
    }
  }

  QString key;
  HomeDataListController* panel = nullptr;
  SpotOrderListView* view = nullptr;
  ValueList open, history, trades, assets;
  Recorded recorded;
  std::optional<ScopedLocale> locale;
};

TEST_F(SpotOrderListsTest, EachTabShowsItsColumnsAndTheEmptyStateWithoutRows) {
  struct Case {
    int tab;
    QStringList keys;
    QString empty;
  };
  const std::vector<Case> cases{
      {0,
       {"account", "symbol", "type", "side", "triggerPrice", "price", "executedQty", "qty", "orderValue",
        "takeProfitPrice", "stopLossPrice", "status", "time", "operate"},
       "No data"},
      {1,
       {"account", "symbol", "type", "side", "triggerPrice", "price", "executedQty", "qty", "orderValue", "tpSl",
        "status", "time"},
       "No data"},
      {2, {"account", "symbol", "typeLabel", "side", "quoteQty", "price", "qty", "fee", "time"}, "No data"},
      {3, {"account", "asset", "amount"}, "No spot assets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    showView(c.tab);
    EXPECT_EQ(view->tab(), c.tab);
    EXPECT_EQ(columnKeys(), c.keys);
    EXPECT_TRUE(table()->options().rows.empty());
    EXPECT_EQ(emptyText(), c.empty);
    for (const AppTableColumn& column : table()->options().columns) {
      EXPECT_EQ(column.minWidth, 48);
      EXPECT_FALSE(column.sortable);
    }
  }
}

TEST_F(SpotOrderListsTest, AnOutOfRangeTabIsClampedToTheSpotTabs) {
  open = {limitOrder(key, "1")};
  panel->currentTabIndex().set(-3);
  showView(-3);
  EXPECT_EQ(view->tab(), 0);
  EXPECT_EQ(table()->options().rows.size(), 1u);
}

TEST_F(SpotOrderListsTest, EveryTabShowsTheLoggedInAccountsRowsInTheirOrder) {
  open = {mergedOrder(key), limitOrder(key, "2"), marketOrder(key, "3"), limitOrder("id:99", "4")};
  history = {historyOrder(key, "11"), historyOrder(key, "12"), historyOrder("id:99", "13")};
  trades = {trade(key, "11"), trade("id:99", "13")};
  assets = {asset(key, "USDT", 1250.5), asset(key, "BTC", 0.02)};
  const std::vector<std::pair<int, QStringList>> cases{
      {0, {"5001", "2", "3"}}, {1, {"11", "12"}}, {2, {"11"}}, {3, {"", ""}}};
  for (const auto& [tab, ids] : cases) {
    SCOPED_TRACE(tab);
    showView(tab);
    QStringList shown;
    for (const Value& row : view->rows()) shown << row.get(QStringLiteral("orderId")).toString();
    EXPECT_EQ(shown, ids);
    EXPECT_EQ(table()->options().rows.size(), static_cast<size_t>(ids.size()));
  }
}

TEST_F(SpotOrderListsTest, TheKeywordNarrowsTheOrders) {
  open = {mergedOrder(key), limitOrder(key, "2"), marketOrder(key, "3")};
  history = {historyOrder(key, "11"), historyOrder(key, "12", {{"symbol", Value("BTCUSDT")}})};
  showView(0);
  panel->keyword().set(QStringLiteral("eth"));
  settle();
  ASSERT_EQ(view->rows().size(), 1u);
  EXPECT_EQ(view->rows()[0].get(QStringLiteral("orderId")), Value("2"));
  panel->keyword().set(QStringLiteral("main"));  // the account name matches every row
  settle();
  EXPECT_EQ(view->rows().size(), 3u);

  panel->keyword().set(QStringLiteral("btc"));
  showView(1);
  ASSERT_EQ(view->rows().size(), 1u);
  EXPECT_EQ(view->rows()[0].get(QStringLiteral("orderId")), Value("12"));
}

TEST_F(SpotOrderListsTest, TheKeywordNarrowsTheAssetsByAssetOrAccount) {
  assets = {asset(key, "USDT", 1250.5), asset(key, "BTC", 0.02)};
  panel->keyword().set(QStringLiteral("usd"));
  showView(3);
  ASSERT_EQ(view->rows().size(), 1u);
  EXPECT_EQ(view->rows()[0].get(QStringLiteral("asset")), Value("USDT"));
}

TEST_F(SpotOrderListsTest, OpenOrderCellsShowSidesPricesAndStatusInTheirColours) {
  open = {mergedOrder(key), limitOrder(key, "2", {{"triggerPrice", Value(3550)}, {"status", Value("CANCELED")}}),
          marketOrder(key, "3")};
  showView(0);
  struct Case {
    int row;
    int column;
    QString text;
    QRgb color;
  };
  const std::vector<Case> cases{
      {0, kSide, "BUY", kBlue},
      {1, kSide, "SELL", kRed},
      {0, kSymbol, "BTCUSDT", 0},
      {0, kType, "Limit order", 0},
      {0, kTrigger, "--", 0},
      {1, kTrigger, "3,550.0000", 0},
      {0, kPrice, "59,000.0000", 0},
      {2, kPrice, "Market price", 0},
      {1, kStatus, "", kRed},
      {0, kStatus, "", kBlue},
      {2, kTakeProfit, "--", kGreen},
      {2, kStopLoss, "--", kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(c.row).arg(c.column).toStdString());
    SpotTextCell* text = textAt(c.row, c.column);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->pieces().size(), 1u);
    if (!c.text.isEmpty()) {
      EXPECT_EQ(text->text(), c.text);
    }
    if (c.color != 0) {
      EXPECT_EQ(text->pieces()[0].color.resolve().rgba(), c.color);
    }
  }
}

TEST_F(SpotOrderListsTest, TheHistoryTpSlCellIsGreenSlashRedOrPlainDashes) {
  struct Case {
    std::vector<std::pair<const char*, Value>> fields;
    std::vector<SpotOrderColumns::Piece> pieces;
  };
  const std::vector<Case> cases{
      {{{"takeProfitPrice", Value(68000)}, {"stopLossPrice", Value(55000)}},
       {{"68,000.0000", kGreen}, {" / ", kGrey}, {"55,000.0000", kRed}}},
      {{{"takeProfitPrice", Value(68000)}}, {{"68,000.0000", kGreen}, {" / ", kGrey}, {"--", kRed}}},
      {{{"stopLossPrice", Value("55000")}}, {{"--", kGreen}, {" / ", kGrey}, {"55,000.0000", kRed}}},
      {{{"takeProfitPrice", Value(-1)}, {"stopLossPrice", Value(0)}}, {{"--", 0xFFFFFFFF}}},
  };
  for (const Case& c : cases) {
    Value row = Value::object({{"rawSymbol", Value("BTCUSDT")}});
    for (const auto& [name, value] : c.fields) row.insert(QString::fromLatin1(name), value);
    EXPECT_EQ(SpotOrderColumns::tpSlPieces(row), c.pieces);
  }

  history = {historyOrder(key, "11", {{"takeProfitPrice", Value(3900)}})};
  showView(1);
  SpotTextCell* text = textAt(0, 9);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("3,900.0000 / --"));
  ASSERT_EQ(text->pieces().size(), 3u);
  EXPECT_EQ(text->pieces()[2].color.resolve().rgba(), kRed);
}

TEST_F(SpotOrderListsTest, AssetCellsShowTheAssetAndItsBalance) {
  assets = {asset(key, "usdt", 1250.5), asset(key, "", 0)};
  showView(3);
  ASSERT_EQ(view->rows().size(), 2u);
  EXPECT_EQ(textAt(0, 1)->text(), QStringLiteral("USDT"));
  EXPECT_EQ(textAt(0, 2)->text(), QStringLiteral("1,250.5000"));
  EXPECT_EQ(textAt(1, 1)->text(), QStringLiteral("--"));
  EXPECT_EQ(textAt(1, 2)->text(), QStringLiteral("--"));
}

TEST_F(SpotOrderListsTest, TpAndSlOfAMergedRowAreEditableAndAPlainOrdersAreText) {
  open = {mergedOrder(key), limitOrder(key, "2")};
  showView(0);
  InlineTpSlCell* tp = editorAt(0, kTakeProfit);
  InlineTpSlCell* sl = editorAt(0, kStopLoss);
  ASSERT_TRUE(tp && sl);
  EXPECT_EQ(tp->options().displayText, QStringLiteral("68,000.0000"));
  EXPECT_EQ(sl->options().displayText, QStringLiteral("55,000.0000"));
  EXPECT_EQ(tp->options().initialValue.value_or(-1), 68000);
  EXPECT_EQ(tp->options().labelKey, QStringLiteral("take_profit"));
  EXPECT_EQ(sl->options().labelKey, QStringLiteral("stop_loss"));
  EXPECT_EQ(tp->options().color->resolve().rgba(), kGreen);
  EXPECT_EQ(sl->options().color->resolve().rgba(), kRed);
  EXPECT_EQ(tp->options().identity,
            QStringLiteral("spot_open_tp_%1_BTCUSDT_5001_jv_spot_tpsl_1700000000000_main").arg(key));
  EXPECT_EQ(sl->options().identity,
            QStringLiteral("spot_open_sl_%1_BTCUSDT_5001_jv_spot_tpsl_1700000000000_main").arg(key));
  // A Binance order outside any group or list takes no TP/SL change.
  EXPECT_EQ(editorAt(1, kTakeProfit), nullptr);
  ASSERT_NE(textAt(1, kTakeProfit), nullptr);
  EXPECT_EQ(textAt(1, kTakeProfit)->text(), QStringLiteral("--"));
}

TEST_F(SpotOrderListsTest, EnterSubmitsTheTypedTakeProfitWithTheRow) {
  open = {mergedOrder(key)};
  showView(0);
  InlineTpSlCell* tp = editorAt(0, kTakeProfit);
  ASSERT_NE(tp, nullptr);
  clickOn(tp);
  ASSERT_TRUE(tp->isEditing());
  tp->field()->selectAll();
  QTest::keyClicks(tp->field(), QStringLiteral("70000"));
  QTest::keyClick(tp->field(), Qt::Key_Return);
  drain();
  ASSERT_EQ(recorded.changes.size(), 1u);
  const auto& [row, change] = recorded.changes[0];
  EXPECT_EQ(change.tp.value_or(-1), 70000);
  EXPECT_FALSE(change.sl);
  EXPECT_FALSE(change.clearTp || change.clearSl);
  EXPECT_EQ(row.get(QStringLiteral("groupKey")), Value("jv_spot_tpsl_1700000000000"));
  EXPECT_EQ(row.get(QStringLiteral("orderId")), Value("5001"));
}

TEST_F(SpotOrderListsTest, ATapOutsideSubmitsAChangedStopLossAndClearRemovesOnlyItsLeg) {
  open = {mergedOrder(key), limitOrder(key, "2")};
  showView(0);
  InlineTpSlCell* sl = editorAt(0, kStopLoss);
  ASSERT_NE(sl, nullptr);
  clickOn(sl);
  ASSERT_TRUE(sl->isEditing());
  sl->field()->selectAll();
  QTest::keyClicks(sl->field(), QStringLiteral("54000"));
  clickOn(textAt(1, kSymbol));
  drain();
  ASSERT_EQ(recorded.changes.size(), 1u);
  EXPECT_EQ(recorded.changes[0].change.sl.value_or(-1), 54000);
  EXPECT_FALSE(recorded.changes[0].change.tp);

  // The clear of the stop loss leaves the take profit alone.
  auto task = editorAt(0, kStopLoss)->options().onClear();
  drain();
  ASSERT_EQ(recorded.changes.size(), 2u);
  EXPECT_TRUE(recorded.changes[1].change.clearSl);
  EXPECT_FALSE(recorded.changes[1].change.clearTp);
  auto tpClear = editorAt(0, kTakeProfit)->options().onClear();
  drain();
  ASSERT_EQ(recorded.changes.size(), 3u);
  EXPECT_TRUE(recorded.changes[2].change.clearTp);
  EXPECT_FALSE(recorded.changes[2].change.clearSl);
}

TEST_F(SpotOrderListsTest, AnEditStaysOpenWhileAPushChangesItsRowAndEndsWhenTheOrderGoes) {
  open = {mergedOrder(key), limitOrder(key, "2")};
  showView(0);
  InlineTpSlCell* tp = editorAt(0, kTakeProfit);
  ASSERT_NE(tp, nullptr);
  const QString identity = tp->options().identity;
  clickOn(tp);
  ASSERT_TRUE(tp->isEditing());
  tp->field()->selectAll();
  QTest::keyClicks(tp->field(), QStringLiteral("71"));

  // A push fills part of the order and brings a new one; the merged row
  // stays first.
  push({marketOrder(key, "9"), mergedOrder(key, {{"executedQty", Value(0.004)}}), limitOrder(key, "2")});
  ASSERT_EQ(view->rows().size(), 3u);
  InlineTpSlCell* same = editorAt(0, kTakeProfit);
  EXPECT_EQ(same, tp) << "the same cell, updated in place";
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->options().identity, identity);
  EXPECT_TRUE(same->isEditing());
  ASSERT_NE(same->field(), nullptr);
  EXPECT_EQ(same->field()->text(), QStringLiteral("71"));
  EXPECT_EQ(view->rows()[0].get(QStringLiteral("executedQty")), Value(0.004));
  EXPECT_TRUE(recorded.changes.empty());

  // Once the order is gone its edit goes with it.
  push({limitOrder(key, "2")});
  push({mergedOrder(key), limitOrder(key, "2")});
  ASSERT_NE(editorAt(0, kTakeProfit), nullptr);
  EXPECT_FALSE(editorAt(0, kTakeProfit)->isEditing()) << "a returning order starts afresh";
}

TEST_F(SpotOrderListsTest, APushKeepsTheCellsOfUnchangedOrders) {
  open = {mergedOrder(key), limitOrder(key, "2")};
  showView(0);
  QWidget* account = cell(1, kAccount);
  QWidget* cancel = cell(1, kAction);
  ASSERT_TRUE(account && cancel);
  push({mergedOrder(key), limitOrder(key, "2", {{"executedQty", Value(0.1)}})});
  EXPECT_EQ(cell(1, kAccount), account);
  EXPECT_EQ(cell(1, kAction), cancel);
}

TEST_F(SpotOrderListsTest, ASecondaryClickOpensTheMenuWithTheDisplayRow) {
  open = {limitOrder(key, "2")};
  showView(0);
  const QRectF rowRect = table()->rowRect(0);
  QWidget* body = table()->body();
  QTest::mouseClick(body, Qt::RightButton, {}, body->mapFromGlobal(table()->mapToGlobal(rowRect.center().toPoint())));
  drain();
  ASSERT_EQ(recorded.menus.size(), 1u);
  EXPECT_EQ(recorded.menus[0].get(QStringLiteral("orderId")), Value("2"));
}

TEST_F(SpotOrderListsTest, TheCancelButtonIsBusyWhileItsOrderIsCancelled) {
  open = {mergedOrder(key), limitOrder(key, "2")};
  showView(0);
  const auto button = [&](int row) { return cell(row, kAction)->findChild<ButtonWidget*>(); };
  ASSERT_TRUE(button(0) && button(1));
  EXPECT_TRUE(button(0)->reacts());
  EXPECT_EQ(button(0)->options().tooltip, QStringLiteral("cancel_order"));
  EXPECT_EQ(button(0)->options().height.value_or(-1), 22);
  EXPECT_EQ(button(0)->options().textSize.value_or(-1), 11);
  clickOn(button(1), button(1)->rect().center());
  ASSERT_EQ(recorded.cancels.size(), 1u);
  EXPECT_EQ(recorded.cancels[0].get(QStringLiteral("orderId")), Value("2"));

  panel->setSpotOrderCanceling(view->rows()[0], true);
  QApplication::processEvents();
  EXPECT_TRUE(button(0)->options().loading);
  EXPECT_FALSE(button(0)->options().onTap);
  EXPECT_EQ(button(0)->options().tooltip, QStringLiteral("canceling_label"));
  EXPECT_TRUE(button(1)->reacts());
  clickOn(button(0), button(0)->rect().center());
  EXPECT_EQ(recorded.cancels.size(), 1u);

  panel->setSpotOrderCanceling(view->rows()[0], false);
  QApplication::processEvents();
  EXPECT_TRUE(button(0)->reacts());
}

TEST_F(SpotOrderListsTest, APendingTakeProfitShowsUntilTheExchangeConfirmsIt) {
  open = {mergedOrder(key)};
  showView(0);
  panel->setPendingSpotOpenOrderTpSl(view->rows()[0], 70000, std::nullopt);
  settle();
  ASSERT_NE(editorAt(0, kTakeProfit), nullptr);
  EXPECT_EQ(editorAt(0, kTakeProfit)->options().displayText, QStringLiteral("70,000.0000"));
  EXPECT_EQ(editorAt(0, kStopLoss)->options().displayText, QStringLiteral("55,000.0000"));
}

// Pushes that move a leg's price, add a group and drop an order leave the
// rows and the cells' texts of a list built afresh from the same orders.
TEST_F(SpotOrderListsTest, PushedGroupsShowWhatAFreshListShows) {
  open = {leg("17", "1", "main", "LIMIT", 100), leg("17", "2", "tp", "TAKE_PROFIT_LIMIT", 120),
          leg("17", "3", "sl", "STOP_LOSS_LIMIT", 80), limitOrder(key, "9")};
  showView(0);
  ASSERT_EQ(view->rows().size(), 2u);
  push({leg("18", "4", "main", "LIMIT", 200), leg("17", "1", "main", "LIMIT", 100),
        leg("17", "2", "tp", "TAKE_PROFIT_LIMIT", 125), leg("18", "5", "sl", "STOP_LOSS_LIMIT", 150),
        leg("17", "3", "sl", "STOP_LOSS_LIMIT", 80)});
  const ValueList pushedRows = view->rows();
  const QStringList pushedTexts = cellTexts();
  ASSERT_EQ(pushedRows.size(), 2u);
  EXPECT_EQ(pushedRows[1].value(QStringLiteral("takeProfitPrice")).toDouble(), 125);

  showView(0);
  EXPECT_EQ(pushedRows, view->rows());
  EXPECT_EQ(pushedTexts, cellTexts());
}

// Pushes the list groups as it grouped the last one (new prices only), and
// pushes that move rows, move a leg to another group by its client id, drop
// a leg and give an order id as a number: after each, the rows and cell
// texts are those of a list built afresh from the same orders.
TEST_F(SpotOrderListsTest, PushedRowsGroupedAsBeforeShowWhatAFreshListShows) {
  const auto prices = [&](double shift) {
    return ValueList{
        leg("17", "1", "main", "LIMIT", 100 + shift),           leg("17", "2", "tp", "TAKE_PROFIT_LIMIT", 120 + shift),
        leg("17", "3", "sl", "STOP_LOSS_LIMIT", 80 + shift),    leg("18", "4", "main", "LIMIT", 200 + shift),
        leg("18", "5", "tp", "TAKE_PROFIT_LIMIT", 240 + shift), limitOrder(key, "9")};
  };
  ValueList movedLeg = prices(2);
  movedLeg[2] = leg("18", "3", "sl", "STOP_LOSS_LIMIT", 82);
  ValueList numberId = prices(2);
  numberId[5].insert(QStringLiteral("orderId"), Value(qint64(9)));
  const std::vector<std::pair<std::string, ValueList>> pushes = {
      {"new prices", prices(1)},
      {"new prices again", prices(2)},
      {"rows moved", {prices(2)[3], prices(2)[0], prices(2)[4], prices(2)[1], prices(2)[5], prices(2)[2]}},
      {"a leg moved to the other group", movedLeg},
      {"a leg gone", {prices(2)[0], prices(2)[1], prices(2)[3], prices(2)[4], prices(2)[5]}},
      {"an id as a number", numberId},
  };
  open = prices(0);
  showView(0);
  for (const auto& [name, rows] : pushes) {
    push(rows);
    const ValueList pushedRows = view->rows();
    const QStringList pushedTexts = cellTexts();
    showView(0);
    EXPECT_EQ(pushedRows, view->rows()) << name;
    EXPECT_EQ(pushedTexts, cellTexts()) << name;
  }
}

// The take-profit and stop-loss cells handed on from push to push each name
// their own row's order, as a fresh list's cells do: groups pushed again
// with new prices, the other way round, joined by a third, left by it, and
// an order whose id comes as a number where it came as a text.
TEST_F(SpotOrderListsTest, PushedTpSlCellsNameTheirOwnRowsOrder) {
  const auto leg = [&](const char* group, Value id, const char* suffix, const char* type, double price) {
    Value row = limitOrder(key, id.toString(),
                           {{"clientOrderId", Value(QStringLiteral("jv_spot_tpsl_%1_%2").arg(group, suffix))},
                            {"type", Value(type)},
                            {"price", Value(price)}});
    row.insert(QStringLiteral("orderId"), id);
    return row;
  };
  const auto group = [&](const char* name, int first, double price, bool numberIds = false) {
    const auto id = [&](int i) { return numberIds ? Value(qint64(first + i)) : Value(QString::number(first + i)); };
    return ValueList{leg(name, id(0), "main", "LIMIT", price), leg(name, id(1), "tp", "TAKE_PROFIT_LIMIT", price * 1.2),
                     leg(name, id(2), "sl", "STOP_LOSS_LIMIT", price * 0.8)};
  };
  const auto joined = [](std::initializer_list<ValueList> groups) {
    ValueList out;
    for (const ValueList& g : groups) out.insert(out.end(), g.begin(), g.end());
    return out;
  };
  const auto identitiesFollowTheirRows = [&](const char* step) {
    const ValueList rows = view->rows();
    for (int r = 0; r < int(rows.size()); ++r) {
      for (const bool takeProfit : {true, false}) {
        InlineTpSlCell* editor = editorAt(r, takeProfit ? kTakeProfit : kStopLoss);
        ASSERT_NE(editor, nullptr) << step << ", row " << r;
        EXPECT_EQ(editor->options().identity, SpotOrderColumns::tpSlCellIdentity(takeProfit, rows[size_t(r)]))
            << step << ", row " << r << (takeProfit ? ", take profit" : ", stop loss");
      }
    }
  };
  open = joined({group("17", 1, 100), group("18", 4, 200)});
  showView(0);
  ASSERT_EQ(view->rows().size(), 2u);
  identitiesFollowTheirRows("two groups");
  push(joined({group("17", 1, 110), group("18", 4, 210)}));
  identitiesFollowTheirRows("new prices");
  push(joined({group("18", 4, 210), group("17", 1, 110)}));
  identitiesFollowTheirRows("the other way round");
  push(joined({group("19", 7, 300), group("18", 4, 210), group("17", 1, 110)}));
  ASSERT_EQ(view->rows().size(), 3u);
  identitiesFollowTheirRows("a third added");
  push(joined({group("18", 4, 210), group("17", 1, 110)}));
  identitiesFollowTheirRows("the third gone");
  push(joined({group("18", 4, 210, true), group("17", 1, 110)}));
  identitiesFollowTheirRows("an id as a number");
}

// The time column after the zone or the format changed: the next push
// writes every order's time (the same stamps as before) as a fresh list
// writes it, and as the setting wants it, differently from the last one.
TEST_F(SpotOrderListsTest, APushAfterAZoneOrFormatChangeShowsTheTimesAFreshListShows) {
  struct Setting {
    const char* zone;
    const char* format;
  };
  Setting current{"UTC", "yyyy_mm_dd"};
  UtilityServiceReaders readers;
  readers.timeZoneId = [&current] { return std::optional<QString>(QString::fromLatin1(current.zone)); };
  readers.timeFormatId = [&current] { return std::optional<QString>(QString::fromLatin1(current.format)); };
  UtilityServiceBridge::install(std::move(readers));
  // Gone before the setting its readers read.
  const struct Uninstall {
    ~Uninstall() { UtilityServiceBridge::reset(); }
  } uninstall;
  const ValueList first = {mergedOrder(key), limitOrder(key, "9"), marketOrder(key, "3")};
  const ValueList pushed = {mergedOrder(key), limitOrder(key, "9", {{"price", Value(3610)}}), marketOrder(key, "3")};
  open = first;
  showView(0);
  QStringList before = timesShown();
  const Setting settings[] = {
      {"Asia/Shanghai", "yyyy_mm_dd"}, {"Asia/Shanghai", "mm_dd_yyyy"}, {"UTC", "english_date"}, {"UTC", "yyyy_mm_dd"}};
  for (const Setting& setting : settings) {
    const std::string name = std::string(setting.zone) + " / " + setting.format;
    current = setting;
    push(pushed);
    const QStringList shown = timesShown();
    open = first;
    showView(0);
    EXPECT_EQ(shown, timesShown()) << name;
    EXPECT_NE(shown, before) << name;
    for (const QString& time : shown) {
      EXPECT_NE(time, QStringLiteral("--")) << name;
    }
    before = shown;
  }
}

// The zone or format chosen in the settings rewrites the times shown at
// once, as the terminal's readers read them from the settings, with no push
// of the rows; choosing the first setting again shows the first times.
TEST_F(SpotOrderListsTest, AZoneOrFormatChosenRewritesTheTimesWithoutAPush) {
  UtilityServiceReaders readers;
  readers.timeZoneId = [this] { return std::optional<QString>(config->timeZoneId().current()); };
  readers.timeFormatId = [this] { return std::optional<QString>(config->timeFormatId().current()); };
  UtilityServiceBridge::install(std::move(readers));
  const struct Uninstall {
    ~Uninstall() { UtilityServiceBridge::reset(); }
  } uninstall;
  config->timeZoneId().set(QStringLiteral("UTC"));
  config->timeFormatId().set(QStringLiteral("yyyy_mm_dd"));
  open = {mergedOrder(key), limitOrder(key, "9"), marketOrder(key, "3")};
  showView(0);
  const QStringList first = timesShown();
  const struct {
    const char* zone;
    const char* format;
  } settings[] = {{"Asia/Shanghai", "yyyy_mm_dd"}, {"Asia/Shanghai", "mm_dd_yyyy"}, {"UTC", "yyyy_mm_dd"}};
  for (const auto& setting : settings) {
    const std::string name = std::string(setting.zone) + " / " + setting.format;
    config->timeZoneId().set(QString::fromLatin1(setting.zone));
    config->timeFormatId().set(QString::fromLatin1(setting.format));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList shown = timesShown();
    showView(0);
    EXPECT_EQ(shown, timesShown()) << name << ": as a fresh list shows them";
    if (QString::fromLatin1(setting.zone) == QStringLiteral("UTC")) {
      EXPECT_EQ(shown, first) << name;
    } else {
      EXPECT_NE(shown, first) << name;
    }
  }
}

// Cells of rows unchanged across the switch show the new language's
// words, a group's type label too (it is merged again).
TEST_F(SpotOrderListsTest, AnotherLanguageRelabelsTheCellsOfUnchangedRows) {
  open = {mergedOrder(key), marketOrder(key, "3")};
  showView(0);
  const struct {
    int row;
    OpenColumn column;
    const char* english;
    const char* key;
  } cases[] = {{0, kType, "Limit order", "limit_entrust_label"}, {1, kPrice, "Market price", "market_price"}};
  for (const auto& c : cases) {
    ASSERT_NE(textAt(c.row, c.column), nullptr) << c.key;
    EXPECT_EQ(textAt(c.row, c.column)->text(), QString::fromLatin1(c.english)) << c.key;
  }
  locale.emplace(kLocaleZhCn);
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const auto& c : cases) {
    ASSERT_NE(textAt(c.row, c.column), nullptr) << c.key;
    EXPECT_EQ(textAt(c.row, c.column)->text(), tr(QString::fromLatin1(c.key))) << c.key;
    EXPECT_NE(textAt(c.row, c.column)->text(), QString::fromLatin1(c.english)) << c.key;
  }
}

// The open-order table alone, at the panel's width under the two common
// screens, over display rows: a merged TP/SL group among plain orders.
TEST_F(SpotOrderListsTest, OpenOrderTableGolden) {
  open = {mergedOrder(key), limitOrder(key, "2", {{"status", Value("PARTIALLY_FILLED")}}), marketOrder(key, "3"),
          limitOrder(key, "4", {{"symbol", Value("DOGEUSDT")}, {"rawSymbol", Value("DOGEUSDT")},
                                {"type", Value("STOP_LOSS_LIMIT")}, {"typeLabel", Value("Limit Stop Loss")},
                                {"triggerPrice", Value(0.081)}, {"price", Value(0.08)}, {"side", Value("BUY")}})};
  for (const int width : {960, 1600}) {
    for (const Locale& language : {kLocaleEnUs, kLocaleZhCn}) {
      locale.emplace(language);
      showView(0, width);
      QImage picture(width, 220, QImage::Format_ARGB32_Premultiplied);
      picture.fill(QColor(0xFF1A1A1Au));
      view->resize(width, 220);
      settle();
      view->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
      EXPECT_TRUE(testing::matchesGoldenIn(picture, QStringLiteral("pages/main/data_list/golden"),
                                           QStringLiteral("spot_open_order_table_%1_%2")
                                               .arg(width)
                                               .arg(language == kLocaleEnUs ? "en" : "zh")));
    }
  }
}

// The page in Spot mode builds the spot body for each spot tab.
TEST_F(SpotOrderListsTest, ThePageShowsTheSpotBodyOnEachSpotTab) {
  ServiceRegistry::instance().remove<HomeDataListController>();
  panel = nullptr;
  show(1280);
  for (int tab = 0; tab < 4; ++tab) {
    clickTab(tab);
    auto* body = qobject_cast<SpotOrderListView*>(page->tabsContent());
    ASSERT_NE(body, nullptr) << tab;
    EXPECT_EQ(body->tab(), tab);
  }
  auto* assetsBody = qobject_cast<SpotOrderListView*>(page->tabsContent());
  ASSERT_NE(assetsBody, nullptr);
  QWidget* empty = assetsBody->table()->options().emptyChild;
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->findChild<TextWidget*>()->text(), QStringLiteral("No spot assets"));
}

}  // namespace
}  // namespace kw::test
