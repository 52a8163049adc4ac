// The futures open-order list of the positions panel: sub-tab chips and
// their counts, the three column sets, the inline editors and the cancel
// button, over the order service's rows on the offscreen platform.
#include "data_list_page_fixture.h"
#include "support/scoped_locale.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/data_list/widgets/futures_open_order_type_tabs.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell.h"

#include <QApplication>

namespace kw::test {
namespace {

// Columns of the sub-tabs, by place.
constexpr int kPrice = 4;
constexpr int kTakeProfit = 7;
constexpr int kStopLoss = 8;
constexpr int kMarketLimitOperate = 9;
// The TP/SL and the conditional sub-tab both have stopPrice at 4 and price at 6, so this one index
// serves the two.
constexpr int kEntrustPrice = 6;
constexpr int kConditionalTakeProfit = 7;
constexpr int kConditionalStopLoss = 8;

// Sets up the page with English text, an order service and a logged-in main account, and gives the
// tests short ways to list orders and reach chips and cells. The lookups search the widget tree
// anew at each call, so they return what is shown at that moment; a cell pointer kept from before
// a new list may belong to a widget that has been deleted.
class FuturesOpenOrderListTest : public DataListPageTest {
 protected:
  // The base set-up has to run before the order service and the account are put in place. The key
  // returned by the login goes into each row that order() builds, which ties those rows to the
  // current account; under another account the page does not list them.
  void SetUp() override {
    DataListPageTest::SetUp();
    locale.emplace(kLocaleEnUs);
    putOrderService();
    key = logInMainAccount();
  }
  // The panel on its open-order tab.
  void showOpenOrders(int width = 1280) {
    // Window and page get the same explicit size, with the page at the origin, because clickOn()
    // aims at window coordinates and can only hit a cell that lies inside the window.
    show(width);
    window->resize(width, 420);
    page->setGeometry(0, 0, width, 420);
    clickTab(1);
  }
  // The id should be numeric text, since it is also added to the base time: order 2 is one
  // millisecond newer than order 1 and is therefore listed above it. Text that is not a number
  // adds 0.
  Value order(const QString& id, std::initializer_list<std::pair<QString, Value>> extra = {}) {
    Value row = Value::object({{"accountKey", Value(key)},
                               {"account", Value("Main")},
                               {"platform", Value("Binance")},
                               {"symbol", Value("BTCUSDT")},
                               {"orderId", Value(id)},
                               {"type", Value("LIMIT")},
                               {"typeLabel", Value("Limit")},
                               {"side", Value("BUY")},
                               {"price", Value(100)},
                               {"qty", Value(1)},
                               {"time", Value(qint64(1'700'000'000'000) + id.toLongLong())}});
    // The extras go in last, so they replace a default under the same key, such as the price of
    // 100 or the time.
    for (const auto& [k, v] : extra) row.insert(k, v);
    return row;
  }
  // The snapshot is bumped only after the rows are in place, so that whatever it wakes reads the
  // new list.
  void setOrders(ValueList rows) {
    orders->futuresOpenOrders.assign(std::move(rows));
    bumpFuturesSnapshot();
    // The cells a new list released go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  FuturesOpenOrderTypeTabs* strip() const { return page->tabsContent()->findChild<FuturesOpenOrderTypeTabs*>(); }
  AppTable* table() const { return page->tabsContent()->findChild<AppTable*>(); }
  QWidget* cell(int row, int column) const { return table()->cellWidget(row, column); }
  // Gives null when the cell holds some other widget, which is how a test can tell a read-only
  // cell from an editable one.
  InlineTpSlCell* editorAt(int row, int column) const { return qobject_cast<InlineTpSlCell*>(cell(row, column)); }
  QStringList columnKeys() const {
    QStringList keys;
    for (const AppTableColumn& c : table()->options().columns) keys << c.key;
    return keys;
  }
  void clickChip(int index) {
    QWidget* chip = strip()->chipAt(index);
    // A failed check here leaves only this helper; the calling test carries on with its next line.
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    settle();
  }
  void clickOn(QWidget* target) {
    // The click goes to the native window and not to the widget, so Qt routes it like a real one
    // to whatever lies at that point. The point is 6 pixels right of and 8 below the target's top
    // left corner.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window.get(), QPoint(6, 8)));
    QApplication::processEvents();
  }

  QString key;
  // Optional so that the locale can start in SetUp, after the base set-up, and not when the
  // fixture is constructed.
  std::optional<ScopedLocale> locale;
};

// Builds the expected text of a chip or tab in the language set at the time of the call. A count
// of 2 gives the label followed by (2); a count of 0 gives the bare label without brackets.
QString chip(const char* key, int count = 0) {
  const QString label = tr(QString::fromLatin1(key));
  return count > 0 ? label + u'(' + QString::number(count) + u')' : label;
}

TEST_F(FuturesOpenOrderListTest, ChipsCountTheirSubTabsAndTheSelectionStaysInRange) {
  showOpenOrders();
  ASSERT_NE(strip(), nullptr);
  EXPECT_EQ(strip()->labels(),
            (QStringList{chip("market_limit_tab"), chip("take_profit_stop_loss"), chip("conditional_entrust_tab")}));
  EXPECT_TRUE(table()->options().rows.empty());
  auto* empty = table()->options().emptyChild ? table()->options().emptyChild->findChild<TextWidget*>() : nullptr;
  ASSERT_NE(empty, nullptr);
  // The source text is the translation key, so this check does not depend on the language.
  EXPECT_EQ(empty->sourceText(), QStringLiteral("no_data"));
  EXPECT_TRUE(empty->isVisible());

  // Two opening stops are conditional orders: only the third chip counts.
  setOrders({order("1", {{"type", Value("STOP_MARKET")}, {"stopPrice", Value(120)}}),
             order("2", {{"type", Value("STOP_MARKET")}, {"stopPrice", Value(130)}})});
  EXPECT_EQ(strip()->labels(),
            (QStringList{chip("market_limit_tab"), chip("take_profit_stop_loss"), chip("conditional_entrust_tab", 2)}));
  EXPECT_EQ(page->tabBar()->labels()[1], chip("current_entrust_tab", 2)) << "the tab counts the same rows";
  // New counts must not move the selection: the first sub-tab stays selected and its table stays
  // empty, although two rows wait under the third.
  EXPECT_EQ(strip()->selected(), 0);
  EXPECT_TRUE(table()->options().rows.empty());

  clickChip(2);
  // The selected index lives in the controller and the strip shows it, so both are checked after a
  // click.
  EXPECT_EQ(controller().openOrderTypeTabIndex().current(), 2);
  EXPECT_EQ(strip()->selected(), 2);
  EXPECT_EQ(table()->options().rows.size(), 2u);
  EXPECT_EQ(columnKeys(), (QStringList{"account", "symbol", "type", "side", "stopPrice", "qty", "price",
                                       "takeProfitPrice", "stopLossPrice", "time", "operate"}));

  clickChip(1);
  EXPECT_EQ(columnKeys(),
            (QStringList{"account", "symbol", "type", "side", "stopPrice", "qty", "price", "time", "status", "operate"}));

  // A stored index past the last sub-tab shows the last one.
  controller().openOrderTypeTabIndex().set(5);
  settle();
  EXPECT_EQ(strip()->selected(), 2);
  EXPECT_EQ(table()->options().rows.size(), 2u);

  // Another logged-in account has none of these orders.
  AppConstants::apiAccount().assign({Value::object({{ApiAccountService::kId, Value(8)},
                                                    {ApiAccountService::kPlatform, Value("Binance")},
                                                    {ApiAccountService::kName, Value("Other")},
                                                    {ApiAccountService::kStatus, Value(1)},
                                                    {ApiAccountService::kIsDefault, Value(1)}})});
  settle();
  EXPECT_TRUE(table()->options().rows.empty());
  // The count goes with the rows: at zero the chip falls back to its bare label.
  EXPECT_EQ(strip()->labels()[2], chip("conditional_entrust_tab"));
}

// The source row mixes numeric text, unreadable text, absent keys and one key the table does not
// know, so that each way of filling a field shows up in the result.
TEST_F(FuturesOpenOrderListTest, TheDisplayRowHasTheTablesKeysWithTheirDefaults) {
  const Value attached = Value(ValueList{Value::object({{"tpTriggerPx", Value("110")}})});
  const Value source = Value::object({{"symbol", Value("BTCUSDT")},
                                      {"price", Value("101.5")},
                                      {"qty", Value("bad")},
                                      {"orderId", Value(42)},
                                      {"takeProfitPrice", Value(110)},
                                      {"attachAlgoOrds", attached},
                                      {"tickSz", Value("0.1")},
                                      {"extra", Value("dropped")}});
  const Value row = HomeDataListPage::buildFuturesOpenOrderRow(source);
  QStringList keys;
  for (const auto& [k, v] : row.asMap()) keys << k;
  // Comparing one joined string checks the set of keys and their order together. The source's key
  // named extra must not come through.
  EXPECT_EQ(keys.join(u','),
            QStringLiteral("platform,account,accountKey,symbol,marginCoin,productType,side,type,typeLabel,price,qty,"
                           "quoteQty,quoteExecutedQty,baseQty,executedQty,stopPrice,triggerDirection,takeProfitPrice,"
                           "stopLossPrice,timeInForce,status,statusLabel,isPerpetual,marginType,leverage,time,orderId,"
                           "clientOrderId,clientAlgoId,algoId,reduceOnly,positionSide,isAlgo,isPlan,planType,groupKey,"
                           "isGrouped,groupedOrderCount,groupedOrders,okxTpSlSplitLeg,okxTpSlSplitKey,ordId,clOrdId,"
                           "algoClOrdId,attachAlgoOrds,tpOrdPx,tpTriggerPx,tpOrdKind,tpTriggerPxType,slTriggerPx,"
                           "slOrdPx,slTriggerPxType,amendPxOnTriggerType,okxTickSz,tickSz,instId,rawSymbol"));
  struct Case {
    const char* key;
    Value expected;
  };
  // Numeric text becomes a number, as "101.5" becomes 101.5, while unreadable or absent numbers
  // become 0, absent flags false and an absent platform empty text. Fields such as orderId,
  // attachAlgoOrds and tickSz pass through as they came: tickSz stays the text "0.1", and an
  // absent rawSymbol stays null.
  const std::vector<Case> cases = {
      {"platform", Value(QString())},  {"price", Value(101.5)},      {"qty", Value(0.0)},
      {"leverage", Value(0.0)},        {"orderId", Value(42)},       {"takeProfitPrice", Value(110.0)},
      {"stopLossPrice", Value(0.0)},   {"isPerpetual", Value(false)}, {"reduceOnly", Value(false)},
      {"groupedOrderCount", Value(1)}, {"groupedOrders", Value::list()}, {"attachAlgoOrds", attached},
      {"tickSz", Value("0.1")},        {"rawSymbol", Value()},
  };
  for (const Case& c : cases) EXPECT_EQ(row.value(QString::fromLatin1(c.key)), c.expected) << c.key;
  // The count of 1 is only a default; a count that the source brings along is kept.
  EXPECT_EQ(HomeDataListPage::buildFuturesOpenOrderRow(Value::object({{"groupedOrderCount", Value(3)}}))
                .value(QStringLiteral("groupedOrderCount")),
            Value(3));
}

TEST_F(FuturesOpenOrderListTest, MarketAndLimitCellsShowPricesAndTheEditorsOpenWithTheirValues) {
  setOrders({order("1", {{"type", Value("MARKET")}, {"typeLabel", Value("Market")}, {"price", Value(0)}}),
             order("2", {{"side", Value("SELL")}, {"price", Value(1234.5)}, {"stopLossPrice", Value(90)}})});
  showOpenOrders();
  ASSERT_EQ(table()->options().rows.size(), 2u);
  // Newest first: order 2, then the market order.
  InlineTpSlCell* limitPrice = editorAt(0, kPrice);
  InlineTpSlCell* marketPrice = editorAt(1, kPrice);
  ASSERT_TRUE(limitPrice && marketPrice);
  EXPECT_EQ(limitPrice->options().displayText, QStringLiteral("1,234.5000"));
  EXPECT_EQ(marketPrice->options().displayText, QStringLiteral("0.0000"));
  // An absent take-profit shows dashes, unlike the market order's zero price above, which is still
  // printed as a number.
  EXPECT_EQ(editorAt(0, kTakeProfit)->options().displayText, QStringLiteral("--"));
  EXPECT_EQ(editorAt(0, kStopLoss)->options().displayText, QStringLiteral("90.0000"));
  EXPECT_FALSE(marketPrice->options().onClear) << "an order price cannot be removed";
  EXPECT_TRUE(editorAt(0, kStopLoss)->options().onClear);
  auto* side = cell(0, 3)->findChild<TextWidget*>();
  // findChild looks only below the object it is called on, so when the text widget is the cell
  // itself it has to be tried separately.
  if (!side) side = qobject_cast<TextWidget*>(cell(0, 3));
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->textColor(), QColor(0xFFED201Du)) << "a sell is red";

  clickOn(marketPrice);
  ASSERT_TRUE(marketPrice->isEditing());
  ASSERT_NE(marketPrice->field(), nullptr);
  EXPECT_EQ(marketPrice->field()->text(), QString()) << "a market order's editor opens empty";
  // Closing this editor first makes sure the next click meets a table without an open edit.
  marketPrice->cancelEditing();
  clickOn(limitPrice);
  ASSERT_NE(limitPrice->field(), nullptr);
  EXPECT_EQ(limitPrice->field()->text().toDouble(), 1234.5);
}

TEST_F(FuturesOpenOrderListTest, PriceCellsOfTpSlAndConditionalOrders) {
  setOrders({
      // A closing stop without a price: a TP/SL order filled at market.
      order("1", {{"type", Value("STOP_MARKET")}, {"closePosition", Value(true)}, {"price", Value(0)},
                  {"stopPrice", Value(95)}}),
      // An HTX trigger order: its TP/SL cannot be changed in place.
      order("2", {{"platform", Value("HTX")}, {"isAlgo", Value(true)}, {"stopPrice", Value("100")}}),
      order("3", {{"type", Value("STOP")}, {"typeLabel", Value("Stop")}, {"stopPrice", Value(120)}, {"price", Value(121)},
                  {"takeProfitPrice", Value(150)}}),
  });
  showOpenOrders();
  clickChip(1);
  // Only order 1 belongs here, because it closes a position. The other two also have a trigger
  // price but do not close one, and they appear under the third chip.
  ASSERT_EQ(table()->options().rows.size(), 1u);
  auto* price = qobject_cast<TextWidget*>(cell(0, kEntrustPrice));
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->text(), tr(QStringLiteral("market_price")));
  auto* trigger = qobject_cast<TextWidget*>(cell(0, 4));
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->text(), QStringLiteral("95.0000"));

  clickChip(2);
  ASSERT_EQ(table()->options().rows.size(), 2u);
  // Finds a row by its order id, so that the checks below do not depend on how the two orders are
  // sorted. An unknown id gives -1, which the assertion after the lookups catches before it is
  // used as an index.
  const auto rowOf = [&](const char* id) {
    const ValueList& rows = table()->options().rows;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].value(QStringLiteral("orderId")) == Value(id)) return static_cast<int>(i);
    }
    return -1;
  };
  const int htx = rowOf("2");
  const int binance = rowOf("3");
  ASSERT_TRUE(htx >= 0 && binance >= 0);
  struct Case {
    int column;
    const char* text;
    QRgb color;
  };
  // Both columns keep their own text colour even while they show only dashes.
  for (const Case& c : {Case{kConditionalTakeProfit, "--", 0xFF5ECC89u}, Case{kConditionalStopLoss, "--", 0xFFED201Du}}) {
    EXPECT_EQ(editorAt(htx, c.column), nullptr) << "no editor on an HTX order";
    auto* text = qobject_cast<TextWidget*>(cell(htx, c.column));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(text->textColor(), QColor::fromRgba(c.color));
  }
  InlineTpSlCell* tp = editorAt(binance, kConditionalTakeProfit);
  ASSERT_NE(tp, nullptr);
  EXPECT_EQ(tp->options().displayText, QStringLiteral("150.0000"));
  EXPECT_EQ(tp->options().labelKey, QStringLiteral("take_profit"));
  EXPECT_TRUE(tp->options().identity.startsWith(QStringLiteral("open_cond_tp_")));
  EXPECT_EQ(editorAt(binance, kConditionalStopLoss)->options().displayText, QStringLiteral("--"));
  // Order 3 does carry a price of 121, but its take-profit of 150 decides what this cell says, so
  // the number is not shown.
  auto* conditionalPrice = qobject_cast<TextWidget*>(cell(binance, kEntrustPrice));
  ASSERT_NE(conditionalPrice, nullptr);
  EXPECT_EQ(conditionalPrice->text(), tr(QStringLiteral("market_price")))
      << "a stop with a take-profit fills at market";
}

TEST_F(FuturesOpenOrderListTest, TheSearchBoxNarrowsTheOrdersAndTheirCounts) {
  setOrders({order("1"), order("2", {{"symbol", Value("ETHUSDT")}})});
  showOpenOrders();
  ASSERT_EQ(table()->options().rows.size(), 2u);
  QTest::mouseClick(page->tabBar()->searchBox()->editor(), Qt::LeftButton);
  // Typed in lower case, the text must still find ETHUSDT.
  QTest::keyClicks(page->tabBar()->searchBox()->editor(), QStringLiteral("eth"));
  settle();
  ASSERT_EQ(table()->options().rows.size(), 1u);
  EXPECT_EQ(table()->options().rows[0].value(QStringLiteral("symbol")), Value("ETHUSDT"));
  // Chip and tab both count the filtered rows, so each goes from 2 down to 1 along with the table.
  EXPECT_EQ(strip()->labels()[0], chip("market_limit_tab", 1));
  EXPECT_EQ(page->tabBar()->labels()[1], chip("current_entrust_tab", 1));
}

TEST_F(FuturesOpenOrderListTest, AnotherLanguageRelabelsChipsAndCellsOfUnchangedRows) {
  setOrders({order("1", {{"type", Value("STOP")}, {"typeLabel", Value("Stop")}, {"stopPrice", Value(120)}})});
  showOpenOrders();
  clickChip(2);
  // Reads the cell again at each call, so the result is right even if the language change replaced
  // the widget.
  const auto typeText = [&] {
    auto* text = qobject_cast<TextWidget*>(cell(0, 2));
    return text ? text->text() : QString();
  };
  EXPECT_EQ(typeText(), tr(QStringLiteral("market_take_profit_stop_loss_label")));
  const QString english = typeText();
  // Only the language changes here and no snapshot is bumped. A cell that refreshed on new rows
  // alone would keep its English text.
  Translations::instance().setLocale(kLocaleZhCn);
  settle();
  EXPECT_EQ(strip()->labels()[2], chip("conditional_entrust_tab", 1));
  EXPECT_EQ(typeText(), tr(QStringLiteral("market_take_profit_stop_loss_label")));
  // Without this the check above could pass on an entry that reads the same in both languages, and
  // no relabelling would have been shown.
  EXPECT_NE(typeText(), english);
}

TEST_F(FuturesOpenOrderListTest, AnOrderBeingCancelledSpinsAndTheOthersStayClickable) {
  setOrders({order("1"), order("2")});
  showOpenOrders();
  // A copy of the rows, so that the very same row can mark the order as cancelling and later
  // release it, whatever the table does with its own list in between.
  const ValueList rows = table()->options().rows;
  ASSERT_EQ(rows.size(), 2u);
  // Looks the button up anew at each use, so the checks hold whether the cell updates its button
  // or builds another one.
  const auto button = [&](int row) { return cell(row, kMarketLimitOperate)->findChild<ButtonWidget*>(); };
  ASSERT_TRUE(button(0) && button(1));
  EXPECT_TRUE(button(0)->reacts());
  EXPECT_EQ(button(0)->options().tooltip, QStringLiteral("cancel_order"));

  // The cell follows the cancel state without a new snapshot.
  controller().setFuturesOrderCanceling(rows[0], true);
  QApplication::processEvents();
  EXPECT_FALSE(button(0)->reacts());
  EXPECT_TRUE(button(0)->options().loading);
  // Besides looking busy, the button has no tap handler left, so a second cancel cannot be sent
  // from it.
  EXPECT_FALSE(button(0)->options().onTap);
  EXPECT_EQ(button(0)->options().tooltip, QStringLiteral("canceling_label"));
  EXPECT_EQ(button(0)->options().loadingSize, 10);
  EXPECT_TRUE(button(1)->reacts());
  clickOn(button(0));
  // The click on the spinning button must change nothing: the order is still marked as cancelling.
  EXPECT_TRUE(controller().isFuturesOrderCanceling(rows[0]));

  controller().setFuturesOrderCanceling(rows[0], false);
  QApplication::processEvents();
  // Clearing the mark brings the button back, again without a new snapshot.
  EXPECT_TRUE(button(0)->reacts());
}

TEST_F(FuturesOpenOrderListTest, AnEditInProgressStaysWithItsOrderWhenANewOrderArrives) {
  // Two orders that differ only in their client algo id.
  const Value first = order("1", {{"clientAlgoId", Value("a")}});
  // The base time without the added id makes this order one millisecond older than the first, so
  // the first is in row 0 and this one in row 1.
  const Value second = order("1", {{"clientAlgoId", Value("b")}, {"time", Value(qint64(1'700'000'000'000))}});
  setOrders({first, second});
  showOpenOrders();
  ASSERT_EQ(table()->options().rows.size(), 2u);
  InlineTpSlCell* a = editorAt(0, kTakeProfit);
  InlineTpSlCell* b = editorAt(1, kTakeProfit);
  ASSERT_TRUE(a && b);
  // Account, symbol and order id are equal here, so the identity has to take in the client algo
  // id. If the two cells shared one identity, an edit could not be told apart between them.
  EXPECT_NE(a->options().identity, b->options().identity);
  const QString identity = a->options().identity;
  clickOn(a);
  ASSERT_TRUE(a->isEditing());
  QTest::keyClicks(a->field(), QStringLiteral("123"));
  EXPECT_FALSE(b->isEditing());

  // A pushed order lands on top; the edit moves with its order.
  setOrders({first, second, order("9", {{"time", Value(qint64(1'800'000'000'000))}})});
  ASSERT_EQ(table()->options().rows.size(), 3u);
  const ValueList& shown = table()->options().rows;
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                          [](const Value& r) { return r.value(QStringLiteral("orderId")) == Value("9"); }));
  // The edited order may now be in another row, so all three are searched. Exactly one editor may
  // be open, and it must carry the old identity and the typed 123.
  int editing = 0;
  for (int r = 0; r < 3; ++r) {
    InlineTpSlCell* tp = editorAt(r, kTakeProfit);
    ASSERT_NE(tp, nullptr);
    if (!tp->isEditing()) continue;
    ++editing;
    EXPECT_EQ(tp->options().identity, identity);
    ASSERT_NE(tp->field(), nullptr);
    EXPECT_EQ(tp->field()->text(), QStringLiteral("123"));
  }
  EXPECT_EQ(editing, 1);

  // Once the order is gone its edit ends with it.
  setOrders({second});
  ASSERT_EQ(table()->options().rows.size(), 1u);
  EXPECT_FALSE(editorAt(0, kTakeProfit)->isEditing());
  // Bringing the order back gives a cell with the same identity again. It must not find the old
  // edit, which shows that the edit was dropped and not just hidden.
  setOrders({first, second});
  for (int r = 0; r < 2; ++r) EXPECT_FALSE(editorAt(r, kTakeProfit)->isEditing()) << "a returning order starts afresh";
}

}  // namespace
}  // namespace kw::test
