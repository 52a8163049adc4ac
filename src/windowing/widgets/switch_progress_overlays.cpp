/*
 * Builds the progress panels for market-mode and account switches and keeps them in step with the
 * services. Each factory makes one refresh function that reads the service's current values,
 * assembles a complete panel state and replaces the old one; every subscription calls that same
 * function, so the order in which values change does not matter. The installed builder picks the
 * factory by switch kind and finds the service at that moment.
 */
#include "windowing/widgets/switch_progress_overlays.h"

#include "common/i18n/translation.h"
#include "kit/components/switch_progress_panel.h"
#include "services/accounts/api_account_service.h"
#include "services/settings/config_service.h"
#include "services/settings/switch_overlay_builder.h"

namespace kw {

// The panel's subscriptions live in its own lifetime, so none of these
// callbacks runs once the panel is gone.
SwitchProgressPanel* SwitchProgressOverlays::forMarketMode(ConfigService& config, const QString& mode) {
  auto* panel = new SwitchProgressPanel;
  // The service is captured by reference and must stay alive for as long as a refresh can run. The
  // mode is copied, since it may be needed long after this call returns.
  auto refresh = [panel, &config, mode] {
    SwitchProgressState state;
    const QString target = config.marketModeSwitchTarget().current().trimmed();
    // The target wins once it has visible text: a target of only spaces is trimmed to nothing and
    // the title shows the given mode.
    state.title = kw::tr(QStringLiteral("switching_market_mode"), {{QStringLiteral("mode"), target.isEmpty() ? mode : target}});
    state.progress = config.marketModeSwitchProgress().current();
    for (const auto& row : config.marketModeSwitchTasks().items()) state.rows.push_back({row.title, row.status});
    panel->setState(std::move(state));
  };
  Lifetime& lifetime = panel->lifetime();
  config.marketModeSwitching().changes([refresh](const bool&) { refresh(); }, lifetime);
  config.marketModeSwitchTarget().changes([refresh](const QString&) { refresh(); }, lifetime);
  config.marketModeSwitchProgress().changes([refresh](const double&) { refresh(); }, lifetime);
  config.marketModeSwitchCurrentItem().changes([refresh](const QString&) { refresh(); }, lifetime);
  config.marketModeSwitchTasks().changes([refresh](const auto&) { refresh(); }, lifetime);
  // Fills the panel before it is handed out, so it does not depend on a later change to show the
  // present state.
  refresh();
  return panel;
}

// Follows the same scheme as the market-mode panel and adds a line for the operation under way.
SwitchProgressPanel* SwitchProgressOverlays::forAccount(ApiAccountService& accounts, const QString& label) {
  auto* panel = new SwitchProgressPanel;
  auto refresh = [panel, &accounts, label] {
    SwitchProgressState state;
    const QString target = accounts.accountSwitchTarget().current();
    state.title =
        kw::tr(QStringLiteral("switching_account_to"), {{QStringLiteral("account"), target.isEmpty() ? label : target}});
    state.progress = accounts.accountSwitchProgress().current();
    const QString current = accounts.accountSwitchCurrentItem().current().trimmed();
    // The label and the item are joined by a full-width colon. While no item is named, the
    // translated "preparing" text takes its place.
    state.currentOperation = kw::tr(QStringLiteral("current_operation")) + QChar(0xFF1A) +
                             (current.isEmpty() ? kw::tr(QStringLiteral("preparing")) : current);
    for (const auto& row : accounts.accountSwitchTasks().items()) state.rows.push_back({row.title, row.status});
    panel->setState(std::move(state));
  };
  Lifetime& lifetime = panel->lifetime();
  accounts.accountSwitching().changes([refresh](const bool&) { refresh(); }, lifetime);
  accounts.accountSwitchTarget().changes([refresh](const QString&) { refresh(); }, lifetime);
  accounts.accountSwitchProgress().changes([refresh](const double&) { refresh(); }, lifetime);
  accounts.accountSwitchCurrentItem().changes([refresh](const QString&) { refresh(); }, lifetime);
  accounts.accountSwitchTasks().changes([refresh](const auto&) { refresh(); }, lifetime);
  refresh();
  return panel;
}

void SwitchProgressOverlays::install() {
  // Looked up per switch: start-up runs again after the registry was reset
  // (tests do), and the builder stays installed across that.
  SwitchOverlayBuilder::install([](SwitchOverlayKind kind, const QString& label) -> QObject* {
    switch (kind) {
      case SwitchOverlayKind::marketMode:
        if (auto* config = tryFind<ConfigService>()) return forMarketMode(*config, label);
        // The switch still gets a panel when the service is not registered, but nothing updates
        // it.
        return new SwitchProgressPanel;
      case SwitchOverlayKind::account:
        if (auto* accounts = tryFind<ApiAccountService>()) return forAccount(*accounts, label);
        return new SwitchProgressPanel;
    }
    // Only a kind outside the two cases gets no overlay.
    return nullptr;
  });
}

}  // namespace kw
