// The order form: its rows for each order type, the price tags and their
// presses, Enter in the fields, the spot button, and the leverage and
// margin-mode dialogs, driven by real pointer and key events.
#include "create_order_view_fixture.h"

#include "common/utils/app_support_paths.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/buttons/app_switch_multi.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/fields/quantity_slider_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/create_order/create_order_form_lever_dialog.h"
#include "pages/window/create_order/create_order_form_mode_dialog.h"
#include "services/database/database_service.h"
#include "kit/widgets/kit_test_support.h"
#include "support/await_sync.h"
#include "support/golden_image.h"
#include "support/loopback.h"

#include <QPainter>

#include <cmath>

#include <QTemporaryDir>

namespace kw::test {
namespace {

class CreateOrderFormTest : public CreateOrderViewFixture {
 protected:
  CreateOrderForm& futuresForm(const QString& orderType, bool tpSl = false, std::optional<double> price = std::nullopt,
                               bool loggedIn = true) {
    if (loggedIn) login(QStringLiteral("Binance"));
    CreateOrderController& c = futures(price);
    c.setOrderType(orderType);
    c.tpSlEnabled().set(tpSl);
    showPage(c);
    frame();
    return form();
  }
  CreateOrderForm& spotForm(const QString& orderType, bool tpSl = false) {
    login(QStringLiteral("Binance"), balances({{"USDT", 1000.0}, {"BTC", 0.5}}));
    CreateOrderController& c = spot(100.0);
    c.setOrderType(orderType);
    c.tpSlEnabled().set(tpSl);
    showPage(c);
    frame();
    return form();
  }
};

struct RowsCase {
  const char* orderType;
  bool tpSl;
  bool trigger, price, quantity, timeInForce, takeProfit;
};

// Each order type shows its own rows; TP/SL inputs only while switched on;
// an unknown type shows none, the rest of the form stays.
TEST_F(CreateOrderFormTest, FuturesRowsFollowTheOrderType) {
  const RowsCase cases[] = {
      {"MARKET", false, false, false, true, false, false},
      {"MARKET", true, false, false, true, false, true},
      {"LIMIT", true, false, true, true, true, true},
      {"MARKET_STOP_LOSS", false, true, false, true, false, false},
      {"LIMIT_STOP_LOSS", false, true, true, true, true, false},
      {"TRAILING", false, false, false, false, false, false},
  };
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(std::string(c.orderType) + (c.tpSl ? " tp/sl" : ""));
    CreateOrderForm& f = futuresForm(QString::fromLatin1(c.orderType), c.tpSl);
    EXPECT_EQ(f.triggerPriceField() != nullptr, c.trigger);
    EXPECT_EQ(f.priceField() != nullptr, c.price);
    EXPECT_EQ(f.quantityField() != nullptr, c.quantity);
    EXPECT_EQ(f.timeInForceSelect() != nullptr, c.timeInForce);
    EXPECT_EQ(f.takeProfitField() != nullptr, c.takeProfit);
    EXPECT_EQ(f.stopLossField() != nullptr, c.takeProfit);
    if (f.priceField()) {
      EXPECT_EQ(f.priceField()->options().title, QStringLiteral("entrust_price"));
    }
    if (f.triggerPriceTypeSelect()) {
      EXPECT_EQ(f.triggerPriceTypeSelect()->displayText(), QStringLiteral("Latest"));
    }
    EXPECT_NE(f.typeSelect(), nullptr);
    EXPECT_NE(f.futuresTags(), nullptr);
    EXPECT_EQ(f.infoValues().size(), 4u);
    EXPECT_EQ(f.leverText()->text(), QStringLiteral("10x"));
    EXPECT_EQ(f.marginModeText()->text(), QStringLiteral("Cross"));
  }
}

// Spot: the limit price is the order price (it has no trigger); a market
// order shows the read-only market price; there is never a time in force.
TEST_F(CreateOrderFormTest, SpotRowsTitleTheLimitPriceAsTheOrderPrice) {
  CreateOrderForm& limit = spotForm(QStringLiteral("LIMIT"), true);
  ASSERT_NE(limit.priceField(), nullptr);
  EXPECT_EQ(limit.priceField()->options().title, QStringLiteral("entrust_price"));
  EXPECT_EQ(limit.priceField()->titleWidget()->text(), QStringLiteral("Order price"));
  EXPECT_EQ(limit.timeInForceSelect(), nullptr);
  EXPECT_EQ(limit.marketPriceField(), nullptr);
  ASSERT_NE(limit.takeProfitUnitSelect(), nullptr);
  EXPECT_EQ(limit.takeProfitUnitSelect()->options().items.size(), 2u);
  EXPECT_EQ(limit.spotOrderButton()->label()->text(), QStringLiteral("Buy BTC"));

  CreateOrderForm& market = spotForm(QStringLiteral("MARKET"));
  ASSERT_NE(market.marketPriceField(), nullptr);
  EXPECT_TRUE(market.marketPriceField()->options().readOnly);
  EXPECT_EQ(market.marketPriceField()->options().hintText, QStringLiteral("market_order_execution"));
  EXPECT_EQ(market.priceField(), nullptr);
  EXPECT_EQ(market.timeInForceSelect(), nullptr);

  // The sell tab: the button and the tradable row follow the side.
  click(market.spotTabs(), QPoint(market.spotTabs()->width() * 3 / 4, market.spotTabs()->height() / 2));
  frame();
  EXPECT_EQ(controller->side().current(), 1);
  EXPECT_EQ(market.spotOrderButton()->label()->text(), QStringLiteral("Sell BTC"));
  EXPECT_EQ(market.infoLabels()[1]->text(), QStringLiteral("Can sell"));
}

TEST_F(CreateOrderFormTest, AnEmptyQuoteAssetLeavesOnlyPercentForSpotTpSl) {
  login(QStringLiteral("Binance"));
  CreateOrderController& c = makeController(QStringLiteral("Spot"), QStringLiteral("BTC"), QStringLiteral("BTC"), QString());
  c.setOrderType(QStringLiteral("LIMIT"));
  c.tpSlEnabled().set(true);
  showPage(c);
  frame();
  for (SelectWidget* unit : {form().takeProfitUnitSelect(), form().stopLossUnitSelect()}) {
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->options().items.size(), 1u);
    EXPECT_EQ(unit->options().items[0].value, Value(QStringLiteral("PERCENT")));
    EXPECT_EQ(unit->displayText(), QStringLiteral("%"));
  }
}

// Choosing a type and ticking TP/SL through the controls rebuild the rows.
TEST_F(CreateOrderFormTest, TheTypeSelectAndTheTpSlCheckboxChangeTheRows) {
  CreateOrderForm& f = futuresForm(QStringLiteral("MARKET"));
  EXPECT_EQ(f.priceField(), nullptr);
  choose(f.typeSelect(), QStringLiteral("LIMIT"));
  frame();
  EXPECT_EQ(controller->orderType().current(), QStringLiteral("LIMIT"));
  ASSERT_NE(f.priceField(), nullptr);
  EXPECT_EQ(f.typeSelect()->displayText(), QStringLiteral("Limit"));
  ASSERT_NE(f.tpSlCheckbox(), nullptr);
  EXPECT_EQ(f.takeProfitField(), nullptr);
  click(f.tpSlCheckbox(), f.tpSlCheckbox()->boxRect().center().toPoint());
  frame();
  EXPECT_TRUE(controller->tpSlEnabled().current());
  EXPECT_NE(f.takeProfitField(), nullptr);
  EXPECT_NE(f.stopLossField(), nullptr);
}

// No latest trade and no opening price: "--"; an opening price shows until
// trades arrive, and a burst of trades reaches the tags once a frame.
TEST_F(CreateOrderFormTest, TheTagsShowTheLatestTradeOfTheirSideOnceAFrame) {
  CreateOrderForm& none = futuresForm(QStringLiteral("MARKET"), false, 0.0);
  EXPECT_EQ(none.futuresTags()->options().buyPrice, QStringLiteral("--"));
  EXPECT_EQ(none.futuresTags()->options().sellPrice, QStringLiteral("--"));

  CreateOrderForm& f = futuresForm(QStringLiteral("MARKET"), false, 100.5);
  EXPECT_EQ(f.futuresTags()->options().buyPrice, QStringLiteral("100.50"));
  EXPECT_EQ(f.futuresTags()->options().sellPrice, QStringLiteral("100.50"));
  for (int i = 0; i < 50; ++i) {
    feedTrade(QStringLiteral("BTCUSDT"), 101 + i, false, QStringLiteral("USDT"));
    feedTrade(QStringLiteral("BTCUSDT"), 99, true, QStringLiteral("USDT"));
  }
  EXPECT_TRUE(f.refreshPending());
  EXPECT_EQ(f.futuresTags()->options().buyPrice, QStringLiteral("100.50")) << "not before the frame ends";
  frame();
  EXPECT_EQ(f.futuresTags()->options().buyPrice, QStringLiteral("150.00"));
  EXPECT_EQ(f.futuresTags()->options().sellPrice, QStringLiteral("99.00"));
  EXPECT_FALSE(f.refreshPending());
}

TEST(CreateOrderFormText, TagPricesUseTheOpeningPriceOnlyAboveZero) {
  EXPECT_EQ(CreateOrderForm::tagPriceText(std::nullopt, 0), QStringLiteral("--"));
  EXPECT_EQ(CreateOrderForm::tagPriceText(std::nullopt, 100.5), QStringLiteral("100.50"));
  EXPECT_EQ(CreateOrderForm::tagPriceText(std::nullopt, 100), QStringLiteral("100.00"));
  EXPECT_EQ(CreateOrderForm::tagPriceText(0.000123, 100), QStringLiteral("0.000123"));
  EXPECT_EQ(CreateOrderForm::tagPriceText(67234.56, 0), QStringLiteral("67,234.56"));
  // At the symbol's tick where the catalog gives one.
  EXPECT_EQ(CreateOrderForm::tagPriceText(61692.96, 0, 1), QStringLiteral("61,693.0"));
  EXPECT_EQ(CreateOrderForm::tagPriceText(std::nullopt, 0.1, 5), QStringLiteral("0.10000"));
}

// The lever slider maps 0 ... 100 % onto 1 ... 125 with halves away from 0.
TEST(CreateOrderLeverDialogMapping, SliderAndLeverMapBothWays) {
  EXPECT_EQ(CreateOrderLeverDialog::leverAtPercent(100), 125);
  EXPECT_EQ(CreateOrderLeverDialog::leverAtPercent(0), 1);
  EXPECT_EQ(CreateOrderLeverDialog::leverAtPercent(50), 63);
  EXPECT_EQ(CreateOrderLeverDialog::leverAtPercent(0.4032), 1);  // 1.49968
  EXPECT_EQ(CreateOrderLeverDialog::leverAtPercent(0.40323), 2);  // just past 1.5
  EXPECT_EQ(CreateOrderLeverDialog::leverAtPercent(130), 125);
  EXPECT_EQ(CreateOrderLeverDialog::sliderPercentOf(63), 50);
  EXPECT_EQ(CreateOrderLeverDialog::sliderPercentOf(1), 0);
  EXPECT_EQ(CreateOrderLeverDialog::sliderPercentOf(500), 100);
}

// The dialogs write the database's order settings.
class CreateOrderFormDialogTest : public CreateOrderFormTest {
 protected:
  void SetUp() override {
    CreateOrderFormTest::SetUp();
    ASSERT_TRUE(home.isValid());
    root.emplace(home.path() + QStringLiteral("/support"));
    database = &ServiceRegistry::instance().put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(home.path() + QStringLiteral("/assets"));
    awaitSync(database->init());
  }
  void TearDown() override {
    CreateOrderFormTest::TearDown();
    root.reset();
  }
  // Lets the database's worker answer; manual time moves on only while no
  // statement is on its way.
  void settle(const std::function<bool()>& done) {
    settleOnManualTime(*time, done, 1, 400, [&] { return database->jobsInFlight() > 0; });
  }

  QTemporaryDir home;
  std::optional<ScopedAppSupportRoot> root;
  DatabaseService* database = nullptr;
};

// Cross and confirm store 0; closing without confirm stores nothing, and
// the Isolated tile has no action.
TEST_F(CreateOrderFormDialogTest, TheMarginModeDialogStoresCrossOnlyOnConfirm) {
  awaitSync(orderConfig->updateAccountModel(1));
  CreateOrderForm& f = futuresForm(QStringLiteral("MARKET"));
  EXPECT_EQ(f.marginModeText()->text(), QStringLiteral("Isolated"));

  click(f.marginModeBox());
  auto* dialog = this->dialog<CreateOrderMarginModeDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isolatedTile()->options().selected);
  click(dialog->isolatedTile());
  EXPECT_EQ(dialog->workingMode().current(), 1);
  click(dialog->crossTile());
  EXPECT_EQ(dialog->workingMode().current(), 0);
  EXPECT_TRUE(dialog->crossTile()->options().selected);
  // Closed by its title bar's close button: nothing stored.
  AppDialog* frameOf = host->findChild<AppDialog*>();
  ASSERT_NE(frameOf, nullptr);
  click(frameOf->titleBar()->rightPart());
  advance(DialogRoute::kTransitionMs + 1);
  EXPECT_EQ(host->findChild<CreateOrderMarginModeDialog*>(), nullptr);
  EXPECT_EQ(orderConfig->accountModel().current(), 1);

  click(f.marginModeBox());
  dialog = this->dialog<CreateOrderMarginModeDialog>();
  ASSERT_NE(dialog, nullptr);
  click(dialog->crossTile());
  click(dialog->confirmButton());
  settle([&] { return host->findChild<CreateOrderMarginModeDialog*>() == nullptr; });
  EXPECT_EQ(orderConfig->accountModel().current(), 0);
  EXPECT_EQ(orderConfig->configs().current().value(OrderConfigService::kAccountModelKey), Value(QStringLiteral("0")));
  frame();
  EXPECT_EQ(f.marginModeText()->text(), QStringLiteral("Cross"));
}

// The lever dialog: plus and minus step the lever, the slider's ends give
// 1 and 125; an error of the confirmation is alerted and keeps it open.
TEST_F(CreateOrderFormDialogTest, TheLeverDialogStepsSlidesAndAlertsAFailedConfirmation) {
  // No account: nothing to set on an exchange, the lever is only stored.
  CreateOrderForm& f = futuresForm(QStringLiteral("MARKET"), false, std::nullopt, false);
  click(f.leverBox());
  auto* dialog = this->dialog<CreateOrderLeverDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(controller->tempLever().current(), 10);
  click(dialog->plusButton());
  EXPECT_EQ(controller->tempLever().current(), 11);
  click(dialog->minusButton());
  click(dialog->minusButton());
  EXPECT_EQ(controller->tempLever().current(), 9);
  QuantitySliderBar* slider = dialog->slider();
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
  EXPECT_TRUE(controller->leverSliderActive().current());
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
  EXPECT_EQ(controller->tempLever().current(), 125);
  EXPECT_FALSE(controller->leverSliderActive().current());
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(0, slider->height() / 2));
  EXPECT_EQ(controller->tempLever().current(), 1);
  controller->updateTempLever(63);
  EXPECT_EQ(slider->options().value, 50);

  // Storing fails: the database is gone.
  ServiceRegistry::instance().remove<DatabaseService>({}, true);
  click(dialog->confirmButton());
  settle([&] { return !alerts->shown.empty(); });
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::warning);
  EXPECT_EQ(alerts->shown[0].alert.options.title, QStringLiteral("invalid_leverage"));
  advance(DialogRoute::kTransitionMs + 1);
  EXPECT_NE(host->findChild<CreateOrderLeverDialog*>(), nullptr) << "the dialog stays open";
  EXPECT_FALSE(controller->leverSubmitting().current());
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

struct FormShot {
  const char* name;
  bool spot;
  const char* orderType;
  bool tpSl;
};

class CreateOrderFormGoldenTest : public CreateOrderFormTest, public ::testing::WithParamInterface<FormShot> {
 protected:
  // The window at its fitted size, centred over a main window of that size.
  QImage overMainWindow(CreateOrderPage& shown, int width, int height) {
    const int fitted = static_cast<int>(std::ceil(shown.resolveDesiredHeight()));
    host->resize(static_cast<int>(CreateOrderPage::kWidth), fitted);
    shown.resize(host->size());
    pump();
    for (QAbstractAnimation* a : host->findChildren<QAbstractAnimation*>()) a->setCurrentTime(a->totalDuration());
    advance(300);  // the controls' own fades
    const QImage window = kw::testing::renderAt(shown);
    QImage screen(width, height, QImage::Format_ARGB32);
    screen.fill(KitColor(KitColorRole::pageBackground).resolve());
    QPainter painter(&screen);
    const QPoint at((width - window.width()) / 2, (height - window.height()) / 2);
    painter.fillRect(QRect(at, window.size()), KitColor(KitColorRole::raised).resolve());
    painter.drawImage(at, window);
    painter.setPen(KitColor(KitColorRole::frameBorder).resolve());
    painter.drawRect(QRect(at, window.size()).adjusted(-1, -1, 0, 0));
    return screen;
  }
};

TEST_P(CreateOrderFormGoldenTest, TheFormAtItsFittedSize) {
  const FormShot& shot = GetParam();
  struct Size {
    int width, height;
  };
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    const ScopedLocale shown(locale);
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    login(QStringLiteral("Binance"), balances({{"USDT", 1250.5}, {"BTC", 0.125}}));
    config->futuresSymbolCatalog().assign(
        {catalogRow(QStringLiteral("Binance"), QStringLiteral("BTCUSDT"), QStringLiteral("USDT"), 125)});
    config->spotSymbolCatalog().assign({catalogRow(QStringLiteral("Binance"), QStringLiteral("BTCUSDT"))});
    CreateOrderController& c = shot.spot ? spot(67234.5) : futures(67234.5);
    c.setOrderType(QString::fromLatin1(shot.orderType));
    c.tpSlEnabled().set(shot.tpSl);
    feedTrade(QStringLiteral("BTCUSDT"), 67234.56, false, shot.spot ? std::nullopt : std::optional(QStringLiteral("USDT")));
    feedTrade(QStringLiteral("BTCUSDT"), 67234.1, true, shot.spot ? std::nullopt : std::optional(QStringLiteral("USDT")));
    c.quantityInput().setText(QStringLiteral("0.01"));
    if (QString::fromLatin1(shot.orderType) == QStringLiteral("LIMIT")) c.priceInput().setText(QStringLiteral("67000"));
    if (shot.tpSl) {
      c.takeProfitInput().setText(QStringLiteral("69000"));
      c.stopLossInput().setText(QStringLiteral("65000"));
    }
    CreateOrderPage& p = showPage(c);
    frame();
    for (const Size size : {Size{1280, 800}, Size{1920, 1080}}) {
      SCOPED_TRACE((language + u' ' + QString::number(size.width)).toStdString());
      EXPECT_TRUE(kw::testing::matchesGoldenIn(overMainWindow(p, size.width, size.height),
                                               QStringLiteral("pages/window/create_order/golden"),
                                               QStringLiteral("%1_%2x%3_%4")
                                                   .arg(QString::fromLatin1(shot.name))
                                                   .arg(size.width)
                                                   .arg(size.height)
                                                   .arg(language)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CreateOrderFormGoldenTest,
                         ::testing::Values(FormShot{"futures_market", false, "MARKET", false},
                                           FormShot{"futures_limit_tpsl", false, "LIMIT", true},
                                           FormShot{"spot_limit_buy_tpsl", true, "LIMIT", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw::test
