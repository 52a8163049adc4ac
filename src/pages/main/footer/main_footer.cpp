#include "pages/main/main_footer.h"

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "pages/main/footer/feedback_window_hook.h"
#include "pages/main/footer/footer_widgets.h"
#include "services/market_data/kline_ping_service.h"
#include "services/settings/config_service.h"
#include "services/system/app_info_service.h"
#include "services/system/app_update_service.h"

namespace kw {

QWidget* createMainFooter(QWidget* parent) {
  FooterSources sources;
  if (auto* ping = tryFind<KlinePingService>()) sources.latencyMs = &ping->latency();
  if (auto* config = tryFind<ConfigService>()) {
    sources.timeZoneId = &config->timeZoneId();
    sources.timeFormatId = &config->timeFormatId();
    // Storing the zone refreshes the charts and the settings file; the
    // footer follows timeZoneId.
    sources.chooseTimeZone = [config](const QString& id) { spawn(config->updateTimeZoneId(id)); };
  }
  if (auto* info = tryFind<AppInfoService>()) sources.version = &info->version();
  if (auto* update = tryFind<AppUpdateService>()) {
    sources.updateAvailable = &update->updateAvailable();
    sources.availableVersion = &update->availableVersion();
    sources.updateMandatory = &update->mandatory();
    // Looked up at each use: the footer may outlive the registered service.
    sources.canOpenUpdateFlow = [] {
      auto* service = tryFind<AppUpdateService>();
      return service && service->canOpenUpdateFlow();
    };
    sources.openUpdateFlow = []() -> QCoro::Task<bool> {
      auto* service = tryFind<AppUpdateService>();
      if (!service) co_return false;
      auto opening = service->openUpdateFlow();
      const bool opened = co_await std::move(opening);
      co_return opened;
    };
  }
  sources.openFeedback = [](QWidget* footer) { openFeedbackWindowFromFooter(footer); };
  return new FooterWidgets(std::move(sources), parent);
}

}  // namespace kw
