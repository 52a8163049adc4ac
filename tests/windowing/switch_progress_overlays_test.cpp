#include "windowing/widgets/switch_progress_overlays.h"

#include "kit/components/switch_progress_panel.h"
#include "kit/components/window_bar.h"
#include "common/i18n/translation.h"
#include "services/accounts/api_account_service.h"
#include "services/settings/config_service.h"
#include "services/settings/switch_overlay_builder.h"
#include "kit/widgets/text_widget.h"
#include "kit/components/switch_progress_panel_readout.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

using S = SwitchTaskStatus;
using testing::rowStatuses;
using testing::rowTexts;
using testing::titleText;
using detail::AccountSwitchTaskState;

class SwitchProgressOverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
    ServiceRegistry::instance().reset();
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    accounts = &ServiceRegistry::instance().put(std::make_unique<ApiAccountService>());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    SwitchOverlayBuilder::install({});
    Translations::instance().reset();
  }

  ScopedManualTime time;
  ConfigService* config = nullptr;
  ApiAccountService* accounts = nullptr;
};

TEST_F(SwitchProgressOverlaysTest, TheMarketPanelFollowsTheSwitchState) {
  std::unique_ptr<SwitchProgressPanel> panel(SwitchProgressOverlays::forMarketMode(*config, QStringLiteral("Spot")));
  EXPECT_EQ(titleText(*panel), QStringLiteral("Switching to Spot mode")) << "the given mode while there is no target";
  EXPECT_EQ(panel->percentText()->text(), QStringLiteral("0%"));
  EXPECT_FALSE(panel->currentOperationText()->isVisibleTo(panel.get()));

  config->marketModeSwitchTarget().set(QStringLiteral(" Futures "));
  config->marketModeSwitchTasks().assign({{"mode", "switch_mode_config", S::success},
                                          {"quote", "refresh_market_quotes", S::running},
                                          {"account_ws", "switch_account_ws", S::failed}});
  config->marketModeSwitchProgress().set((2 + 0.45) / 3 * 100);

  EXPECT_EQ(titleText(*panel), QStringLiteral("Switching to Futures mode"));
  EXPECT_EQ(panel->percentText()->text(), QStringLiteral("82%"));
  EXPECT_EQ(rowStatuses(*panel), (std::vector<S>{S::success, S::running, S::failed}));
  EXPECT_EQ(rowTexts(*panel), (QStringList{"Switch mode config", "Refresh market quotes", "Switch account WS"}));
  EXPECT_FALSE(panel->currentOperationText()->isVisibleTo(panel.get()));

  // Its subscriptions end with the panel.
  const size_t listeners = config->marketModeSwitchProgress().listenerCount();
  panel.reset();
  EXPECT_EQ(config->marketModeSwitchProgress().listenerCount(), listeners - 1);
  config->marketModeSwitchProgress().set(100);
}

TEST_F(SwitchProgressOverlaysTest, TheAccountPanelShowsTheCurrentOperation) {
  std::unique_ptr<SwitchProgressPanel> panel(SwitchProgressOverlays::forAccount(*accounts, QStringLiteral("OKX / main")));
  EXPECT_EQ(titleText(*panel), QStringLiteral("Switching to account OKX / main"));
  EXPECT_TRUE(panel->currentOperationText()->isVisibleTo(panel.get()));
  EXPECT_EQ(panel->currentOperationText()->text(), QString::fromUtf8("Current operation：Preparing"));

  accounts->accountSwitchTarget().set(QStringLiteral("Binance / spot"));
  accounts->accountSwitchCurrentItem().set(QStringLiteral("Check permission"));
  accounts->accountSwitchTasks().assign(
      {AccountSwitchTaskState{"precheck", "check_permission", "Check permission", S::running},
       AccountSwitchTaskState{"login", "persist_login_account_state", "switch_current_login_account_and_persist",
                              S::pending}});
  accounts->accountSwitchProgress().set(22.5);
  EXPECT_EQ(titleText(*panel), QStringLiteral("Switching to account Binance / spot"));
  EXPECT_EQ(panel->currentOperationText()->text(), QString::fromUtf8("Current operation：Check permission"));
  EXPECT_EQ(panel->percentText()->text(), QStringLiteral("23%"));
  EXPECT_EQ(rowStatuses(*panel), (std::vector<S>{S::running, S::pending}));
  EXPECT_EQ(rowTexts(*panel), (QStringList{"Check permission", "Switch login account"}));
}

TEST_F(SwitchProgressOverlaysTest, TheInstalledBuilderGivesBothSwitchesAPanel) {
  SwitchProgressOverlays::install();
  ASSERT_TRUE(SwitchOverlayBuilder::installed());
  const std::unique_ptr<QObject> market(ConfigService::changeMarketModeView(QStringLiteral("Spot")));
  const std::unique_ptr<QObject> account(ApiAccountService::changeLoginAccountView(QStringLiteral("OKX / main")));
  auto* marketPanel = qobject_cast<SwitchProgressPanel*>(market.get());
  auto* accountPanel = qobject_cast<SwitchProgressPanel*>(account.get());
  ASSERT_NE(marketPanel, nullptr);
  ASSERT_NE(accountPanel, nullptr);
  EXPECT_EQ(titleText(*marketPanel), QStringLiteral("Switching to Spot mode"));
  EXPECT_EQ(titleText(*accountPanel), QStringLiteral("Switching to account OKX / main"));

  // With the services gone, a switch still gets an (empty) panel.
  ServiceRegistry::instance().reset();
  const std::unique_ptr<QObject> bare(ConfigService::changeMarketModeView(QStringLiteral("Spot")));
  EXPECT_NE(qobject_cast<SwitchProgressPanel*>(bare.get()), nullptr);
}

}  // namespace
}  // namespace kw
