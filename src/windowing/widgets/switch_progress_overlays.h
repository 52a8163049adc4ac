#pragma once

#include <QString>

namespace kw {

class ApiAccountService;
class ConfigService;
class SwitchProgressPanel;

// The progress overlays of the market-mode and account switches: switch
// progress panels kept in step with the switch state of the settings
// service and of the account service.
class SwitchProgressOverlays {
 public:
  // `mode` and `label` stand in while the switch has no target yet. The
  // caller owns the panel; its subscriptions end with it.
  static SwitchProgressPanel* forMarketMode(ConfigService& config, const QString& mode);
  static SwitchProgressPanel* forAccount(ApiAccountService& accounts, const QString& label);

  // Makes the two the services' overlay builder. It takes the service that
  // is registered when a switch starts; without one the panel stays empty.
  static void install();
};

}  // namespace kw
