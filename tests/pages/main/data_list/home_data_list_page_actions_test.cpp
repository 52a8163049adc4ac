// The positions panel's row actions without an exchange: the position menu
// and its commands, the chart and depth of a position, the question before a
// full close, and the dialogs' own rules.
#include "pages/main/data_list/binance_catalog_rows.h"
#include "pages/main/data_list/data_list_actions_support.h"
#include "pages/main/data_list/data_list_page_fixture.h"

#include "foundation/async.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/quantity_slider_bar.h"
#include "pages/main/home/data_list/view/futures_position_dialogs.h"
#include "pages/main/home/data_list/view/futures_position_row_actions.h"
#include "pages/window/shortcuts/futures_position_shortcut_bridge.h"
#include "services/transport/http_test_support.h"
#include "trading/presentation/home_chart_presentation.h"

#include <QPointer>

#include <cmath>

namespace kw::test {
namespace {

namespace actions = futures_position_actions;

Value positionRow(std::initializer_list<std::pair<const char*, Value>> fields = {}) {
  Value row = Value::object({{"accountKey", Value("id:7")},
                             {"platform", Value("Binance")},
                             {"symbol", Value("BTCUSDT")},
                             {"positionSide", Value("LONG")},
                             {"side", Value("BUY")},
                             {"qty", Value(2)}});
  for (const auto& [name, value] : fields) row.insert(QLatin1String(name), value);
  return row;
}

TEST(FuturesPositionDepthMode, FollowsTheModeThenTheProductTypeThenTheSymbol) {
  struct Case {
    const char* mode;
    const char* productType;
    const char* symbol;
    const char* expected;
  };
  const Case cases[] = {
      {"usdc", "", "BTCUSD", "USDT"},        {"USDT", "COIN-M", "BTCUSD", "USDT"},
      {"", "coin-futures", "BTCUSDT", "COIN"}, {"inverse", "", "BTCUSDT", "COIN"},
      {"", "", "BTCUSD", "COIN"},            {"", "", "ethusdc", "USDT"},
      {"linear", "", "BTCUSD", "COIN"},      {"", "", "", "COIN"},
  };
  for (const Case& c : cases) {
    const Value row =
        Value::object({{"mode", Value(c.mode)}, {"productType", Value(c.productType)}, {"symbol", Value(c.symbol)}});
    EXPECT_EQ(actions::resolveDepthMode(row), QLatin1String(c.expected)) << c.mode << "/" << c.productType << "/" << c.symbol;
  }
}

TEST(FuturesPositionSideLabel, ThePositionSideThenTheOrderSideThenTheSign) {
  const auto key = [](const char* positionSide, const char* side, double qty) {
    return actions::positionSideLabelKey(
        Value::object({{"positionSide", Value(positionSide)}, {"side", Value(side)}, {"qty", Value(qty)}}));
  };
  EXPECT_EQ(key("SHORT", "BUY", 1), QStringLiteral("short_position_label"));
  EXPECT_EQ(key("BOTH", "sell", 1), QStringLiteral("short_position_label"));
  EXPECT_EQ(key("", "", -1), QStringLiteral("short_position_label"));
  EXPECT_EQ(key("BOTH", "", 1), QStringLiteral("long_position_label"));
}

// The board's chart presentation, recording the charts it is asked to open.
class RecordingChartPresentation : public HomeChartPresentation {
 public:
  std::vector<ChartWindowModel*> chartWindows() const override { return {}; }
  QString chartWindowKey(const ChartWindowModel&) const override { return {}; }
  QString activeChartWindowKey() const override { return {}; }
  QCoro::Task<void> refreshChartData(ChartWindowModel&, bool, bool) override { co_return; }
  QCoro::Task<void> resetChartsForMode() override { co_return; }
  void openChartWindow(const HomeChartOpenRequest& request) override { opened.push_back(request); }
  std::vector<HomeChartOpenRequest> opened;
};

class TaggingExchange : public UnavailableTradePlatformService {
 public:
  TaggingExchange() : UnavailableTradePlatformService(QStringLiteral("Binance"), QString()) {}
  QString getContractTagText(const QString& symbol) override { return QStringLiteral("Perp ") + symbol; }
};

class DataListPageActionsTest : public DataListPageTest {
 protected:
  void SetUp() override {
    DataListPageTest::SetUp();
    alerts.emplace();
  }
  void TearDown() override {
    FuturesPositionShortcutBridge::setHandlers({});
    DataListPageTest::TearDown();
    alerts.reset();
  }
  // Right-clicks a spot of the page and waits for the position menu.
  void openMenuFor(const Value& row) {
    AppTableTap tap{.localPosition = QPointF(40, 60), .globalPosition = page->mapToGlobal(QPointF(40, 60))};
    page->showFuturesPositionContextMenu(page, tap, row);
    for (int i = 0; i < 5 && !page->positionContextMenuHost()->isOpen(); ++i) {
      time.advance(ContextMenuHost::kActivationSettleMs);
      testing::pumpEvents(5);
    }
  }
  void choose(const QString& id) {
    ContextMenuHost* host = page->positionContextMenuHost();
    ASSERT_NE(host->menu(), nullptr);
    const std::vector<ContextMenuItem>& items = host->menu()->items();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].id != id) continue;
      QWidget* panel = host->menu();
      const QPoint at(20, int(5 + contextMenuRowTop(items, int(i)) + 18));
      QTest::mouseMove(panel, at);
      QTest::mousePress(panel, Qt::LeftButton, {}, at);
      QTest::mouseRelease(panel, Qt::LeftButton, {}, at);
      settle();
      return;
    }
    ADD_FAILURE() << "no row " << id.toStdString();
  }
  void runCommand(const QString& id) {
    auto running = FuturesPositionShortcutBridge::execute(id);
    (void)running;
    settle();
  }

  std::optional<ScopedRowActionAlerts> alerts;
  ScopedRowActionDepthOpeners depth;
};

TEST_F(DataListPageActionsTest, TheMenuOffersTheFiveCommandsWithIconsAndRunsTheChosenOneOnTheRow) {
  show();
  openMenuFor(positionRow({{"mode", Value("USDC")}}));
  ContextMenuHost* host = page->positionContextMenuHost();
  ASSERT_TRUE(host->isOpen());
  QStringList rows;
  for (const ContextMenuItem& item : host->menu()->items()) {
    rows << item.label + u' ' + (item.icon ? item.icon->assetPath + u'@' + QString::number(item.icon->size) : "-");
    EXPECT_EQ(item.shortcut, futuresPositionShortcutLabel(item.id).value_or(QString())) << item.id.toStdString();
  }
  EXPECT_EQ(rows, (QStringList{"close_all_positions assets/svg/close-all.svg@14",
                               "partial_close assets/svg/partial-close.svg@13",
                               "take_profit_stop_loss assets/svg/take_profit_stop.svg@13",
                               "trading_depth assets/svg/depth.svg@13", "view_chart assets/svg/chart_window.svg@13"}));

  choose(actions::kDepthOpen);
  EXPECT_FALSE(host->isOpen());
  ASSERT_EQ(depth.opened().size(), 1u);
  EXPECT_EQ(depth.opened()[0].chart.symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(depth.opened()[0].chart.marketType, QStringLiteral("Futures"));
  EXPECT_EQ(depth.opened()[0].chart.mode, QStringLiteral("USDT")) << "a USDC contract opens in USDT mode";
  EXPECT_EQ(depth.opened()[0].context, page);
}

TEST_F(DataListPageActionsTest, WithoutItsHostOnScreenNoMenuOpensButTheCommandsActOnTheRow) {
  show();
  page->hide();
  openMenuFor(positionRow({{"symbol", Value("btc-usd")}, {"positionSide", Value("")}}));
  EXPECT_FALSE(page->positionContextMenuHost()->isOpen());
  const auto handlers = FuturesPositionShortcutBridge::handlers();
  for (const QString& id :
       {actions::kCloseAll, actions::kPartialClose, actions::kTpSl, actions::kDepthOpen, actions::kChartView}) {
    EXPECT_TRUE(handlers->contains(id)) << id.toStdString();
  }
  runCommand(actions::kDepthOpen);
  ASSERT_EQ(depth.opened().size(), 1u);
  EXPECT_EQ(depth.opened()[0].chart.symbol, QStringLiteral("BTCUSD"));
  EXPECT_EQ(depth.opened()[0].chart.mode, QStringLiteral("COIN"));

  // A later right-click binds the commands to its own row.
  openMenuFor(positionRow({{"symbol", Value("ETHUSDT")}}));
  runCommand(actions::kDepthOpen);
  ASSERT_EQ(depth.opened().size(), 2u);
  EXPECT_EQ(depth.opened()[1].chart.symbol, QStringLiteral("ETHUSDT"));
}

TEST_F(DataListPageActionsTest, ChartAndDepthOfARowWithoutSymbolOnlyAlert) {
  show();
  ServiceRegistry::instance().setNavigatorContext(window.get());
  RecordingChartPresentation board;
  Lifetime registration;
  bridge->registerChartPresentation(board, registration);
  const Value row = positionRow({{"symbol", Value("  ")}});
  page->openChartWindowByPositionRow(row);
  page->openDepthWindowByPositionRow(page, row);
  settle();
  EXPECT_EQ((*alerts)->lines(), (QStringList{"error||missing_symbol_cannot_view_chart",
                                             "error||missing_symbol_cannot_view_depth"}));
  EXPECT_TRUE(board.opened.empty());
  EXPECT_TRUE(depth.opened().empty());
  ServiceRegistry::instance().setNavigatorContext(nullptr);
}

TEST_F(DataListPageActionsTest, TheChartOpensOnTheBoardAt15mOrSaysTheChartModuleIsMissing) {
  show();
  page->openChartWindowByPositionRow(positionRow());
  settle();
  EXPECT_EQ((*alerts)->lines(), QStringList{"error||chart_module_not_initialized"});

  TaggingExchange exchange;
  UtilityServiceReaders readers;
  readers.tradePlatformService = [&](const QString&) -> TradePlatformService* { return &exchange; };
  UtilityServiceBridge::install(std::move(readers));
  RecordingChartPresentation board;
  Lifetime registration;
  bridge->registerChartPresentation(board, registration);
  page->openChartWindowByPositionRow(positionRow({{"symbol", Value(" ethusdt ")}, {"mode", Value("USDT")}}));
  page->openChartWindowByPositionRow(positionRow({{"mode", Value(" ")}}));
  ASSERT_EQ(board.opened.size(), 2u);
  const HomeChartOpenRequest& eth = board.opened[0];
  EXPECT_EQ(eth.symbol, QStringLiteral("ETHUSDT"));
  EXPECT_EQ(eth.prefix + u'/' + eth.suffix, QStringLiteral("ETH/USDT"));
  EXPECT_EQ(eth.type, QStringLiteral("Futures"));
  EXPECT_EQ(eth.mode, std::optional<QString>(QStringLiteral("USDT")));
  EXPECT_EQ(eth.tag.toString(), QStringLiteral("Perp ETHUSDT"));
  EXPECT_EQ(eth.interval, QStringLiteral("15m"));
  EXPECT_EQ(board.opened[1].mode, std::nullopt) << "a blank mode is left out";
  EXPECT_EQ((*alerts)->shown.size(), 1u);
  UtilityServiceBridge::reset();
}

TEST_F(DataListPageActionsTest, TheModifyErrorAlertNeedsANavigationContext) {
  show();
  page->showTpSlModifyErrorDialog(QStringLiteral("<b>refused</b>"));
  settle();
  EXPECT_TRUE((*alerts)->shown.empty());
  ServiceRegistry::instance().setNavigatorContext(window.get());
  page->showTpSlModifyErrorDialog(QStringLiteral("<b>refused</b>"));
  settle();
  EXPECT_EQ((*alerts)->lines(), QStringList{"error|" + tr(QStringLiteral("modify_failed")) + "|<b>refused</b>"});
  ServiceRegistry::instance().setNavigatorContext(nullptr);
}

TEST_F(DataListPageActionsTest, ACloseAllAsksFirstNamingSymbolSideAndSizeAndCancelDoesNothing) {
  putOrderService();
  show();
  (*alerts)->answers = {false};
  openMenuFor(positionRow({{"positionSide", Value("SHORT")}, {"side", Value("SELL")}, {"qty", Value(-0.25)}}));
  choose(actions::kCloseAll);
  ASSERT_EQ((*alerts)->shown.size(), 1u);
  const AppAlert& asked = (*alerts)->shown[0].alert;
  EXPECT_EQ(asked.type, AppAlertType::caution);
  EXPECT_EQ(asked.options.title, std::optional<QString>(QStringLiteral("close_all_positions")));
  // The question about a BTCUSDT position of the side, naming its size.
  const auto question = [](const char* sideKey, const QString& size) {
    return tr(QStringLiteral("confirm_close_all_position_message"),
              {{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
               {QStringLiteral("side"), tr(QString::fromLatin1(sideKey))},
               {QStringLiteral("size"), size}});
  };
  EXPECT_EQ(asked.message, question("short_position_label", QStringLiteral("0.25 BTC")));
  EXPECT_FALSE(controller().isFuturesPositionClosing(positionRow({{"positionSide", Value("SHORT")}})));

  // With the symbol's rules in the catalog the size is at its step, in its base asset.
  config->futuresSymbolCatalog().assign({Value::object(
      {{"platform", Value("Binance")},
       {"symbol", Value("BTCUSDT")},
       {"mode", Value("USDT")},
       {"base_asset", Value("BTC")},
       {"quote_asset", Value("USDT")},
       {"extra", Value(R"({"LOT_SIZE":{"stepSize":"0.001"},"MARKET_LOT_SIZE":{"stepSize":"0.0001"}})")}})});
  (*alerts)->answers = {false};
  openMenuFor(positionRow({{"qty", Value(0.0095999999)}}));
  choose(actions::kCloseAll);
  ASSERT_EQ((*alerts)->shown.size(), 2u);
  EXPECT_EQ((*alerts)->shown[1].alert.message, question("long_position_label", QStringLiteral("0.0096 BTC")));

  // OKX counts a position in contracts, which the size names.
  config->futuresSymbolCatalog().assign({Value::object({{"platform", Value("OKX")},
                                                        {"symbol", Value("BTCUSDT")},
                                                        {"mode", Value("USDT")},
                                                        {"extra", Value(R"({"lotSz":"0.1","ctVal":"0.01"})")}})});
  (*alerts)->answers = {false};
  openMenuFor(positionRow({{"platform", Value("OKX")}, {"qty", Value(3)}}));
  choose(actions::kCloseAll);
  ASSERT_EQ((*alerts)->shown.size(), 3u);
  EXPECT_EQ((*alerts)->shown[2].alert.message,
            question("long_position_label", QStringLiteral("3.0 ") + tr(QStringLiteral("contract_unit"))));
}

TEST_F(DataListPageActionsTest, ARowWithoutPositionOrQuantityOpensNoDialog) {
  show();
  settle();
  auto tpSl = page->showPositionTpSlDialog(page, positionRow({{"qty", Value(0)}}));
  (void)tpSl;
  auto partial = page->showFuturesPartialCloseDialog(page, positionRow({{"qty", Value("abc")}}));
  (void)partial;
  settle();
  EXPECT_EQ((*alerts)->lines(), (QStringList{"error||missing_account_symbol_quantity_cannot_set_tp_sl",
                                             "error||invalid_position_qty_cannot_partial_close"}));
  EXPECT_TRUE(DialogRoute::stackOf(window.get()).empty());
}

// ---- The dialogs' own rules ------------------------------------------------------

TEST(FuturesPositionDialogs, PrefilledPricesCarryNoGroupSeparatorsAndNothingBelowZero) {
  EXPECT_EQ(FuturesPositionTpSlDialog::prefillText(123456.5, QStringLiteral("BTCUSDT")), QStringLiteral("123456.5"));
  EXPECT_EQ(FuturesPositionTpSlDialog::prefillText(0.25, QStringLiteral("XRPUSDT")), QStringLiteral("0.25"));
  EXPECT_EQ(FuturesPositionTpSlDialog::prefillText(0, QStringLiteral("BTCUSDT")), QString());
  EXPECT_EQ(FuturesPositionTpSlDialog::prefillText(-5, QStringLiteral("BTCUSDT")), QString());
  EXPECT_EQ(FuturesPartialCloseDialog::quantityText(1.5), QStringLiteral("1.5"));
  EXPECT_EQ(FuturesPartialCloseDialog::quantityText(2), QStringLiteral("2"));
  EXPECT_EQ(FuturesPartialCloseDialog::quantityText(0.123456789), QStringLiteral("0.12345679"));
  // At the symbol's quantity step, as the exchange takes it.
  const struct {
    double quantity;
    double step;
    const char* text;
  } stepped[] = {{0.00479999, 0.001, "0.005"}, {12345.5, 0.1, "12345.5"}, {1.5, 1, "2"}, {0.3, 0.01, "0.30"}};
  for (const auto& c : stepped) {
    EXPECT_EQ(FuturesPartialCloseDialog::quantityText(c.quantity, c.step), QString::fromLatin1(c.text)) << c.quantity;
  }
}

class PartialCloseDialogTest : public DataListPageTest {
 protected:
  FuturesPartialCloseDialog& open(double quantity) {
    show();
    auto shown = AppDialog::show<double>(page, new FuturesPartialCloseDialog(quantity), QStringLiteral("partial_close"),
                                         FuturesPartialCloseDialog::kWidth);
    pending = launch(std::move(shown));
    runRowActionTransitions(time);
    FuturesPartialCloseDialog* dialog = topRowActionDialog<FuturesPartialCloseDialog>(window.get());
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }
  void typeQuantity(FuturesPartialCloseDialog& dialog, const QString& text) {
    QLineEdit* editor = dialog.quantityField()->lineEditor();
    QTest::mouseClick(editor, Qt::LeftButton);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    testing::pumpEvents(3);
  }
  void clickConfirm(FuturesPartialCloseDialog& dialog) {
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton, {}, dialog.confirmButton()->rect().center());
    runRowActionTransitions(time);
  }
  std::shared_ptr<Pending<std::optional<double>>> pending;
  ScopedRowActionAlerts alerts;
};

TEST_F(PartialCloseDialogTest, AShortOfThreeStartsAtHalfWithTheSliderAt50AndTypingMovesTheSlider) {
  FuturesPartialCloseDialog& dialog = open(std::fabs(-3.0));
  EXPECT_EQ(dialog.quantityInput()->text(), QStringLiteral("1.5"));
  EXPECT_DOUBLE_EQ(dialog.slider()->options().value, 50);
  typeQuantity(dialog, QStringLiteral("0.75"));
  EXPECT_DOUBLE_EQ(dialog.slider()->options().value, 25);
  typeQuantity(dialog, QStringLiteral("9"));
  EXPECT_DOUBLE_EQ(dialog.slider()->options().value, 100) << "beyond the position the slider stops at 100";
  typeQuantity(dialog, QStringLiteral("x"));
  EXPECT_DOUBLE_EQ(dialog.slider()->options().value, 0);
}

TEST_F(PartialCloseDialogTest, SlidingTo25OnPointThreeWritesTheQuantityWithoutMovingTheSliderAgain) {
  FuturesPartialCloseDialog& dialog = open(0.3);
  QuantitySliderBar* slider = dialog.slider();
  std::vector<double> percents;
  Lifetime watch;
  dialog.percent().changes([&](const double& p) { percents.push_back(p); }, watch);
  // A press a quarter along the track.
  const double track = slider->width() - 2 * QuantitySliderBar::kInset;
  const QPoint at(int(std::round(QuantitySliderBar::kInset + track * 0.25)), slider->height() / 3);
  ASSERT_EQ(QuantitySliderBar::percentAt(at.x(), slider->width()), std::optional<int>(25));
  QTest::mousePress(slider, Qt::LeftButton, {}, at);
  EXPECT_TRUE(dialog.dragging().current());
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
  testing::pumpEvents(3);
  EXPECT_FALSE(dialog.dragging().current());
  EXPECT_EQ(dialog.quantityInput()->text(), QStringLiteral("0.075"));
  EXPECT_EQ(dialog.quantityInput()->value().selectionExtent, 5) << "the caret at the end";
  EXPECT_EQ(percents, std::vector<double>{25});
}

TEST_F(PartialCloseDialogTest, TheConfirmedQuantityMustBeAboveZeroAndWithinThePosition) {
  FuturesPartialCloseDialog& dialog = open(0.3);
  struct Case {
    const char* typed;
    const char* refusal;  // none: accepted
  };
  const Case refused[] = {{"0", "please_enter_valid_close_quantity"},
                          {"", "please_enter_valid_close_quantity"},
                          {"0.30000002", "close_quantity_cannot_exceed_position"}};
  for (const Case& c : refused) {
    typeQuantity(dialog, QLatin1String(c.typed));
    clickConfirm(dialog);
    ASSERT_FALSE(alerts->shown.empty()) << c.typed;
    EXPECT_EQ(alerts->shown.back().alert.message, QLatin1String(c.refusal)) << c.typed;
    EXPECT_FALSE(pending->done) << "the dialog stays open";
  }
  EXPECT_TRUE(dialog.isListening());
  typeQuantity(dialog, QStringLiteral("0.300000001"));
  QPointer<FuturesPartialCloseDialog> alive(&dialog);
  clickConfirm(dialog);
  ASSERT_TRUE(pending->done);
  EXPECT_EQ(resultOf(pending), std::optional<double>(0.300000001));
  EXPECT_TRUE(!alive || !alive->isListening()) << "the listener goes with the dialog";
}

TEST_F(PartialCloseDialogTest, ThePanelsDialogStartsAtHalfTheQuantityAtTheSymbolsStep) {
  config->futuresSymbolCatalog().assign({binanceCatalogRow("BTCUSDT", "0.1", "0.001")});
  show();
  spawn(page->showFuturesPartialCloseDialog(page, positionRow({{"qty", Value(-0.0095999999)}})));
  runRowActionTransitions(time);
  FuturesPartialCloseDialog* dialog = topRowActionDialog<FuturesPartialCloseDialog>(window.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->quantityInput()->text(), QStringLiteral("0.005"));
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton, {}, dialog->cancelButton()->rect().center());
  runRowActionTransitions(time);
}

TEST_F(PartialCloseDialogTest, CancelClosesWithNothing) {
  FuturesPartialCloseDialog& dialog = open(2);
  QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton, {}, dialog.cancelButton()->rect().center());
  runRowActionTransitions(time);
  ASSERT_TRUE(pending->done);
  EXPECT_EQ(resultOf(pending), std::nullopt);
}

}  // namespace
}  // namespace kw::test
