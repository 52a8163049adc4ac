#include "pages/main/home/data_list/view/data_list_text_settings.h"

#include "common/i18n/translation.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

namespace kw {

void whenCellTextSettingsChange(const std::function<void()>& changed, Lifetime& lifetime) {
  Translations::instance().changes().subscribe(changed, lifetime);
  if (auto* config = tryFind<ConfigService>()) {
    const auto again = [changed](const QString&) { changed(); };
    config->timeZoneId().changes(again, lifetime);
    config->timeFormatId().changes(again, lifetime);
  }
}

}  // namespace kw
