// The trade-mount window's page and editor over the real blueprint editor
// controller: the tabs and their rows, the footer, the parameter tiles
// writing into the editor's state, and the window's pictures.
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor.h"

#include "common/i18n/translation.h"
#include "foundation/service_registry.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/buttons/app_checkbox.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_standalone_page.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_dropdown_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_hint.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_leverage_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_param_editor_tile.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_plain_text_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_read_only_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_tab_bar.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_text_row.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace kw::test {
namespace {

using detail::BlueprintTradeMountEditor;

BlueprintTradeMountWindowArguments argumentsOf(std::optional<QString> symbol, QString market, int tab = 0) {
  BlueprintTradeMountWindowArguments arguments;
  arguments.blueprintId = QStringLiteral("bp");
  arguments.symbol = std::move(symbol);
  arguments.marketType = std::move(market);
  arguments.initialTabIndex = tab;
  return arguments;
}

class BlueprintTradeMountEditorTest : public BlueprintControllerFixture {
 protected:
  void TearDown() override {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BlueprintControllerFixture::TearDown();
  }

  // A blueprint with a period, a trend line (style, colour, price line) and
  // an entry marker, five of them exposed to the mount.
  void openBlueprint() {
    const Value metadata = Value::object({{"description", "Follows the trend on the 15m chart."},
                                          {"author", "Kwelt Labs"}});
    auto document = BlueprintDocument::create({.id = "bp",
                                               .name = "Trend rider",
                                               .version = "1.2.0",
                                               .updatedAtMs = 1'600'000'000'000,
                                               .nodes = {placedNode("sma", "indicator.sma", {}, {},
                                                                    Value::object({{"period", 30}})),
                                                         placedNode("trend", "strategy.plot_trend_line"),
                                                         placedNode("entry", "chart.entry_plot")},
                                               .metadata = metadata});
    openDocuments({document});
    for (const auto& [node, key] : {std::pair{"sma", "period"}, {"trend", "style"}, {"trend", "upColor"},
                                    {"trend", "trackPrice"}, {"entry", "shape"}}) {
      ASSERT_TRUE(controller->setProjectParameterExposed(true, node, key)) << node << "::" << key;
    }
  }

  BlueprintTradeMountStandalonePage* openPage(BlueprintTradeMountWindowArguments arguments) {
    window = std::make_unique<QWidget>();
    window->resize(450, 550);
    page = new BlueprintTradeMountStandalonePage(std::move(arguments), tr(QStringLiteral("mount_blueprint")),
                                                 std::nullopt, controller.get(), window.get());
    page->resize(450, 550);
    window->show();
    testing::pumpEvents(3);
    return page;
  }
  BlueprintTradeMountEditor& editor() const { return *page->editor(); }
  void tapTab(int index) {
    QTest::mouseClick(editor().tabBar()->buttons()[static_cast<size_t>(index)], Qt::LeftButton, {}, QPoint(5, 5));
    testing::pumpEvents(2);
  }

  const ScopedLocale english{kLocaleEnUs};
  std::unique_ptr<QWidget> window;
  BlueprintTradeMountStandalonePage* page = nullptr;
};

TEST_F(BlueprintTradeMountEditorTest, AChartsSymbolIsReadOnlyAndAFuturesMountShowsItsLeverage) {
  make();
  openBlueprint();
  openPage(argumentsOf("BTC-USDT", "FUTURES"));
  EXPECT_EQ(page->titleBar()->leftPart()->text(), "Mount Blueprint");
  ASSERT_NE(editor().symbolReadOnlyRow(), nullptr);
  EXPECT_EQ(editor().symbolReadOnlyRow()->controller().text(), "BTCUSDT");
  ASSERT_NE(editor().leverageRow(), nullptr);
  EXPECT_EQ(editor().controller().leverageInput().text(), "10");
  EXPECT_EQ(editor().blueprintRow()->field()->select()->displayText(), "Trend rider");
  const std::vector<AppDropdownItem>& blueprints = editor().blueprintRow()->field()->options().items;
  ASSERT_EQ(blueprints.size(), 1u);
  EXPECT_EQ(blueprints[0].value, Value(QStringLiteral("bp")));
  std::unique_ptr<QWidget> chosen(blueprints[0].view());
  EXPECT_NE(chosen->findChild<IconWidget*>(), nullptr) << "the chosen blueprint is ticked";
  EXPECT_EQ(editor().runtimeModeRow()->field()->select()->displayText(), "Paper trading");
  EXPECT_EQ(editor().versionRow()->controller().text(), "1.2.0");
  EXPECT_EQ(editor().descriptionRow()->controller().text(), "Follows the trend on the 15m chart.");

  QTest::mouseClick(editor().leverageRow()->plusButton(), Qt::LeftButton);
  time->runPending();
  EXPECT_EQ(editor().controller().leverageInput().text(), "11");
}

TEST_F(BlueprintTradeMountEditorTest, WithoutAChartTheSymbolIsAHintAndASpotMountHasNoLeverage) {
  make();
  openBlueprint();
  openPage(argumentsOf(std::nullopt, "spot"));
  EXPECT_EQ(editor().symbolReadOnlyRow(), nullptr);
  ASSERT_NE(editor().symbolHint(), nullptr);
  EXPECT_EQ(editor().symbolHint()->text()->text(), "No available options");
  EXPECT_EQ(editor().leverageRow(), nullptr);
}

TEST_F(BlueprintTradeMountEditorTest, TheTabsShowTheirRowsAndTheParameterTilesStoreTypedValues) {
  make();
  openBlueprint();
  openPage(argumentsOf("BTCUSDT", "futures", 1));
  ASSERT_EQ(editor().parameterTiles().size(), 5u);
  detail::MountParamEditorTile* period = editor().parameterTiles()[0];
  EXPECT_EQ(period->option().id(), "sma::period");
  EXPECT_EQ(period->textController()->text(), "30");
  QLineEdit* field = period->input()->lineEditor();
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "21");
  EXPECT_EQ(editor().controller().state().parameterValues.value("sma::period"), Value(qint64{21}));
  EXPECT_EQ(editor().parameterTiles()[0], period) << "typing keeps the tile and its field";

  tapTab(2);
  EXPECT_EQ(editor().controller().state().activeTabIndex, 2);
  EXPECT_TRUE(editor().parameterTiles().empty());
  ASSERT_NE(editor().maxOrderValueRow(), nullptr);
  EXPECT_EQ(editor().maxOrderValueRow()->label()->text(), "Max order value");
  EXPECT_EQ(editor().maxOrderValueRow()->field()->controller(), &editor().controller().maxOrderValueInput());
  QLineEdit* value = editor().maxOrderValueRow()->field()->lineEditor();
  value->setFocus();
  value->selectAll();
  QTest::keyClicks(value, "250");
  EXPECT_EQ(editor().controller().maxOrderValueInput().text(), "250");

  tapTab(3);
  ASSERT_NE(editor().authorRow(), nullptr);
  EXPECT_EQ(editor().authorRow()->text()->text(), "Kwelt Labs");
  tapTab(1);
  EXPECT_EQ(editor().parameterTiles()[0]->textController()->text(), "21") << "the typed value is kept";
}

TEST_F(BlueprintTradeMountEditorTest, TheFooterFollowsTheEditorState) {
  make();
  openBlueprint();
  openPage(argumentsOf("BTCUSDT", "futures"));
  EXPECT_TRUE(editor().autoTradingCheckbox()->options().value);
  QTest::mouseClick(editor().autoTradingCheckbox(), Qt::LeftButton, {}, QPoint(4, 6));
  EXPECT_FALSE(editor().controller().state().autoTradingEnabled);
  EXPECT_FALSE(editor().autoTradingCheckbox()->options().value);
  EXPECT_FALSE(editor().reloadButton()->options().isEnabled) << "a new mount has nothing to reload";
  EXPECT_TRUE(editor().cancelButton()->options().isEnabled);
  EXPECT_TRUE(editor().confirmButton()->isRegisteredDefaultAction());
}

// The window at its size on each tab, in both languages.
TEST_F(BlueprintTradeMountEditorTest, TheWindowMatchesItsPictures) {
  for (const auto& [language, suffix] : {std::pair{kLocaleEnUs, "en"}, {kLocaleZhCn, "zh"}}) {
    const ScopedLocale shown{language};
    // The editor's catalog reads its labels in the language shown.
    window.reset();
    if (controller) controller->onClose();
    controller.reset();
    make();
    openBlueprint();
    for (int tab = 0; tab < 4; ++tab) {
      openPage(argumentsOf("BTCUSDT", "futures", tab));
      const QString name = QStringLiteral("mount_window_tab%1_%2").arg(tab).arg(QString::fromLatin1(suffix));
      EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(*page), QStringLiteral("pages/window/blueprint_trade_mount/golden"),
                                           name));
    }
  }
}

}  // namespace
}  // namespace kw::test
