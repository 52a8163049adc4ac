// The spot open-order row actions without an exchange: the row's menu and
// what its items do, the TP/SL dialog's prefills and its refusals, a leg
// cleared from it, and the cancel mark while a cancel runs.
#include "pages/main/data_list/data_list_actions_support.h"
#include "pages/main/data_list/data_list_page_fixture.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/icons/icon_glyph.h"
#include "services/transport/http_test_support.h"
#include "trading/presentation/order_display_support.h"

#include <QPointer>

namespace kw::test {
namespace {

// An OKX limit buy of one BTC at 100 with its take profit at 110 and stop
// loss at 90: a row whose TP/SL can be changed.
Value okxOrder(std::initializer_list<std::pair<const char*, Value>> fields = {}) {
  Value row = Value::object({{"accountKey", Value("id:7")},
                             {"platform", Value("OKX")},
                             {"symbol", Value("BTC-USDT")},
                             {"rawSymbol", Value("BTC-USDT")},
                             {"side", Value("BUY")},
                             {"type", Value("LIMIT")},
                             {"price", Value(100)},
                             {"qty", Value(1)},
                             {"orderId", Value("5")},
                             {"takeProfitPrice", Value(110)},
                             {"stopLossPrice", Value(90)}});
  for (const auto& [name, value] : fields) row.insert(QLatin1String(name), value);
  return row;
}

class SpotOpenOrderActionsTest : public DataListPageTest {
 protected:
  void SetUp() override {
    DataListPageTest::SetUp();
    AppConstants::apiAccount().assign({Value::object({{ApiAccountService::kId, Value(7)},
                                                      {ApiAccountService::kPlatform, Value("OKX")},
                                                      {ApiAccountService::kName, Value("Main")},
                                                      {ApiAccountService::kStatus, Value(1)},
                                                      {ApiAccountService::kIsDefault, Value(1)}})});
    // OKX's rules of the spot market have arrived.
    config->spotSymbolCatalog().assign(
        {Value::object({{QStringLiteral("platform"), QStringLiteral("OKX")}, {QStringLiteral("symbol"), QStringLiteral("BTC-USDT")}})});
    alerts.emplace();
  }
  void TearDown() override {
    ServiceRegistry::instance().setNavigatorContext(nullptr);
    DataListPageTest::TearDown();
    alerts.reset();
  }
  void openMenuFor(const Value& row) {
    AppTableTap tap{.localPosition = QPointF(40, 60), .globalPosition = page->mapToGlobal(QPointF(40, 60))};
    page->showSpotOpenOrderContextMenu(page, tap, row);
    for (int i = 0; i < 5 && !page->contextMenuHost()->isOpen(); ++i) {
      time.advance(ContextMenuHost::kActivationSettleMs);
      testing::pumpEvents(5);
    }
  }
  void choose(const QString& id) {
    ContextMenuHost* host = page->contextMenuHost();
    ASSERT_NE(host->menu(), nullptr);
    const std::vector<ContextMenuItem>& items = host->menu()->items();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].id != id) continue;
      QWidget* panel = host->menu();
      const QPoint at(20, int(5 + contextMenuRowTop(items, int(i)) + 18));
      QTest::mouseMove(panel, at);
      QTest::mousePress(panel, Qt::LeftButton, {}, at);
      QTest::mouseRelease(panel, Qt::LeftButton, {}, at);
      runRowActionTransitions(time);
      return;
    }
    ADD_FAILURE() << "no row " << id.toStdString();
  }
  QStringList menuRows() const {
    QStringList rows;
    for (const ContextMenuItem& item : page->contextMenuHost()->menu()->items()) {
      QString icon = QStringLiteral("-");
      if (item.icon) {
        icon = item.icon->type == IconWidgetType::svg ? item.icon->assetPath
                                                      : QString::number(item.icon->icon.value_or(IconGlyph{}).codepoint, 16);
        icon += u'@' + QString::number(item.icon->size);
      }
      rows << item.id + u' ' + item.label + u' ' + icon;
    }
    return rows;
  }

  // The dialog of the row, open; its content widget.
  QWidget* openDialog(const Value& row) {
    dialogTask = launch(page->showSpotOpenOrderTpSlDialog(page, row));
    runRowActionTransitions(time);
    return dialogContent();
  }
  QWidget* dialogContent() const {
    const std::vector<DialogRoute*> routes = DialogRoute::stackOf(window.get());
    if (routes.empty()) return nullptr;
    return routes.back()->findChild<QWidget*>(QStringLiteral("spotOpenOrderTpSlDialog"));
  }
  static InputWidget* field(QWidget* dialog, const char* name) {
    return dialog->findChild<InputWidget*>(QLatin1String(name));
  }
  void type(QWidget* dialog, const char* name, const QString& text) {
    QLineEdit* editor = field(dialog, name)->lineEditor();
    QTest::mouseClick(editor, Qt::LeftButton);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(editor, text);
    testing::pumpEvents(3);
  }
  void confirm(QWidget* dialog) {
    auto* button = dialog->findChild<ButtonWidget*>(QStringLiteral("confirmButton"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    runRowActionTransitions(time);
  }

  std::optional<ScopedRowActionAlerts> alerts;
  ScopedRowActionDepthOpeners depth;
  std::shared_ptr<Pending<void>> dialogTask;
};

TEST_F(SpotOpenOrderActionsTest, TheMenuOffersTpSlOnlyWhereItCanBeChangedThenCancelChartAndDepth) {
  show();
  openMenuFor(okxOrder());
  ASSERT_TRUE(page->contextMenuHost()->isOpen());
  EXPECT_EQ(menuRows(), (QStringList{"tp_sl take_profit_stop_loss e429@13", "cancel cancel_order assets/svg/close.svg@13",
                                     "chart view_chart assets/svg/chart_window.svg@13",
                                     "depth trading_depth assets/svg/depth.svg@13"}));
  choose(QStringLiteral("depth"));
  EXPECT_FALSE(page->contextMenuHost()->isOpen());
  ASSERT_EQ(depth.opened().size(), 1u);
  EXPECT_EQ(depth.opened()[0].chart.symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(depth.opened()[0].chart.marketType, QStringLiteral("Spot"));
  EXPECT_EQ(depth.opened()[0].chart.mode, QString()) << "a spot depth window has no contract mode";
  EXPECT_EQ(depth.opened()[0].context, page);

  // A Binance order outside an order list has no TP/SL to change.
  openMenuFor(okxOrder({{"platform", Value("BINANCE")}, {"symbol", Value("BTCUSDT")}}));
  ASSERT_TRUE(page->contextMenuHost()->isOpen());
  EXPECT_EQ(menuRows().size(), 3);
  EXPECT_TRUE(menuRows().front().startsWith(QStringLiteral("cancel "))) << menuRows().join(u'\n').toStdString();
}

TEST_F(SpotOpenOrderActionsTest, WithoutItsHostOnScreenNoMenuOpens) {
  show();
  page->hide();
  openMenuFor(okxOrder());
  EXPECT_FALSE(page->contextMenuHost()->isOpen());
}

TEST_F(SpotOpenOrderActionsTest, TheMenusTpSlAndCancelActOnTheRow) {
  putOrderService();
  show();
  openMenuFor(okxOrder({{"accountKey", Value(" ")}}));
  choose(QStringLiteral("cancel"));
  EXPECT_EQ((*alerts)->lines(), QStringList{"error|cancel_failed|" + tr(QStringLiteral("missing_account_info_cannot_cancel"))});

  openMenuFor(okxOrder());
  choose(QStringLiteral("tp_sl"));
  ASSERT_NE(dialogContent(), nullptr);
}

TEST_F(SpotOpenOrderActionsTest, ADepthOrDialogForARowWithoutItsDataOnlyAlerts) {
  show();
  page->openDepthWindowBySpotOrderRow(page, okxOrder({{"symbol", Value("")}, {"rawSymbol", Value(" ")}}));
  struct Case {
    const char* name;
    Value row;
    QString message;
  };
  const Case cases[] = {
      {"cannot be changed", okxOrder({{"platform", Value("HTX")}}),
       SpotOpenOrderDisplaySupport::resolveTpSlUnsupportedMessage(okxOrder({{"platform", Value("HTX")}}))},
      {"no pair", okxOrder({{"symbol", Value(" ")}, {"rawSymbol", Value("")}}),
       QStringLiteral("missing_symbol_or_remaining_qty_cannot_modify_tpsl")},
      {"filled", okxOrder({{"executedQty", Value(1)}}), QStringLiteral("missing_symbol_or_remaining_qty_cannot_modify_tpsl")},
  };
  for (const Case& c : cases) {
    auto shown = launch(page->showSpotOpenOrderTpSlDialog(page, c.row));
    runRowActionTransitions(time);
    EXPECT_TRUE(shown->done) << c.name;
    ASSERT_FALSE((*alerts)->shown.empty()) << c.name;
    EXPECT_EQ((*alerts)->shown.back().alert.message, c.message) << c.name;
    EXPECT_EQ((*alerts)->shown.back().alert.type, AppAlertType::error) << c.name;
  }
  EXPECT_EQ((*alerts)->lines().front(), QStringLiteral("error||missing_symbol_cannot_view_depth"));
  EXPECT_TRUE(depth.opened().empty());
  EXPECT_TRUE(DialogRoute::stackOf(window.get()).empty());
}

TEST_F(SpotOpenOrderActionsTest, TheDialogIs350WideAndPrefillsTheLegsWithoutGroupSeparators) {
  show();
  QWidget* dialog = openDialog(okxOrder({{"takeProfitPrice", Value("123456.5")}, {"stopLossPrice", Value(0)}}));
  ASSERT_NE(dialog, nullptr);
  auto* frame = DialogRoute::stackOf(window.get()).back()->findChild<AppDialog*>();
  ASSERT_NE(frame, nullptr);
  EXPECT_DOUBLE_EQ(frame->options().width, 350);
  EXPECT_EQ(frame->options().title, QStringLiteral("take_profit_stop_loss"));
  EXPECT_EQ(field(dialog, "takeProfitField")->text(), QStringLiteral("123456.5"));
  EXPECT_EQ(field(dialog, "stopLossField")->text(), QString());
  for (const char* name : {"cancelButton", "confirmButton"}) {
    auto* button = dialog->findChild<ButtonWidget*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->size(), QSize(96, 32)) << name;
  }
  auto* cancel = dialog->findChild<ButtonWidget*>(QStringLiteral("cancelButton"));
  QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
  runRowActionTransitions(time);
  EXPECT_TRUE(dialogTask->done);
  EXPECT_TRUE(DialogRoute::stackOf(window.get()).empty());
}

TEST_F(SpotOpenOrderActionsTest, AFieldWithoutAPriceAboveZeroIsRefusedAndTheDialogStays) {
  show();
  QWidget* dialog = openDialog(okxOrder());
  ASSERT_NE(dialog, nullptr);
  struct Case {
    const char* field;
    const char* typed;
    const char* label;
  };
  const Case cases[] = {{"takeProfitField", "0", "take_profit"},
                        {"takeProfitField", "-5", "take_profit"},
                        {"stopLossField", "abc", "stop_loss"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type(dialog, "takeProfitField", QStringLiteral("110"));
    type(dialog, "stopLossField", QStringLiteral("90"));
    type(dialog, c.field, QLatin1String(c.typed));
    confirm(dialog);
    ASSERT_FALSE((*alerts)->shown.empty());
    EXPECT_EQ((*alerts)->shown.back().alert.message,
              tr(QStringLiteral("enter_price_greater_than_zero"), {{QStringLiteral("label"), tr(QLatin1String(c.label))}}));
    EXPECT_FALSE(dialogTask->done) << "the dialog stays open";
    EXPECT_TRUE(controller().pendingSpotOpenOrderTpByKey().current().isEmpty()) << "nothing was sent";
    EXPECT_TRUE(controller().pendingSpotOpenOrderSlByKey().current().isEmpty());
  }
}

TEST_F(SpotOpenOrderActionsTest, AnUnchangedOrEmptiedAbsentLegClosesTheDialogWithoutARequest) {
  show();
  for (const char* tp : {"110", ""}) {
    SCOPED_TRACE(tp);
    QWidget* dialog = openDialog(okxOrder({{"takeProfitPrice", Value(*tp ? 110 : 0)}}));
    ASSERT_NE(dialog, nullptr);
    type(dialog, "takeProfitField", QLatin1String(tp));
    confirm(dialog);
    EXPECT_TRUE(dialogTask->done);
    EXPECT_TRUE((*alerts)->shown.empty()) << (*alerts)->lines().join(u'\n').toStdString();
  }
}

// A cleared take profit is held as a pending 0 while the change travels;
// the change failing takes it back and the dialog stays open.
TEST_F(SpotOpenOrderActionsTest, ClearingALegHoldsAPendingZeroUntilTheChangeFails) {
  show();
  ServiceRegistry::instance().setNavigatorContext(window.get());
  const Value row = okxOrder();
  QWidget* dialog = openDialog(row);
  ASSERT_NE(dialog, nullptr);
  std::vector<QHash<QString, double>> tpSeen;
  std::vector<QHash<QString, double>> slSeen;
  Lifetime watch;
  controller().pendingSpotOpenOrderTpByKey().changes([&](const QHash<QString, double>& m) { tpSeen.push_back(m); },
                                                     watch);
  controller().pendingSpotOpenOrderSlByKey().changes([&](const QHash<QString, double>& m) { slSeen.push_back(m); },
                                                     watch);
  type(dialog, "takeProfitField", QString());
  confirm(dialog);
  const QString key = HomeDataListController::buildSpotOpenOrderTpSlKey(row);
  ASSERT_EQ(tpSeen.size(), 2u);
  EXPECT_EQ(tpSeen[0], (QHash<QString, double>{{key, 0.0}})) << "the removed leg shows as none at once";
  EXPECT_TRUE(tpSeen[1].isEmpty()) << "taken back when the change failed";
  EXPECT_TRUE(slSeen.empty()) << "the unchanged stop loss was not touched";
  ASSERT_FALSE((*alerts)->shown.empty());
  EXPECT_EQ((*alerts)->shown.back().alert.options.title, std::optional<QString>(tr(QStringLiteral("modify_failed"))));
  EXPECT_FALSE(dialogTask->done) << "the dialog stays open after a failure";
}

TEST_F(SpotOpenOrderActionsTest, ACancelMarksTheRowWhileItRunsAndUnmarksItWhenItFails) {
  putOrderService();
  show();
  const Value row = okxOrder({{"groupKey", Value("jv_spot_tpsl_1")}});
  std::vector<int> sizes;
  Lifetime watch;
  controller().cancelingSpotOrderKeys().changes([&](const QSet<QString>& keys) { sizes.push_back(int(keys.size())); },
                                                watch);
  auto cancelling = launch(page->cancelSpotOrder(page, row));
  runRowActionTransitions(time);
  ASSERT_TRUE(cancelling->done);
  EXPECT_EQ(sizes, (std::vector<int>{1, 0}));
  ASSERT_EQ((*alerts)->shown.size(), 1u);
  EXPECT_EQ((*alerts)->shown[0].alert.options.title, std::optional<QString>(QStringLiteral("cancel_failed")));
  EXPECT_FALSE((*alerts)->shown[0].alert.message.isEmpty());
  EXPECT_EQ((*alerts)->shown[0].context, page);

  // A row already being cancelled is left alone.
  controller().setSpotOrderCanceling(okxOrder({{"groupKey", Value("jv_spot_tpsl_1")}, {"orderId", Value("6")}}), true);
  sizes.clear();
  auto again = launch(page->cancelSpotOrder(page, row));
  runRowActionTransitions(time);
  ASSERT_TRUE(again->done);
  EXPECT_TRUE(sizes.empty());
  EXPECT_EQ((*alerts)->shown.size(), 1u);
  EXPECT_TRUE(controller().isSpotOrderCanceling(row));
}

}  // namespace
}  // namespace kw::test
