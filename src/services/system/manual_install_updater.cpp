#include "services/system/manual_install_updater.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/service_registry.h"

#include <algorithm>

namespace kw {

void ManualInstallUpdater::addListener(NativeUpdaterListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void ManualInstallUpdater::removeListener(NativeUpdaterListener* listener) {
  std::erase(listeners_, listener);
}

QCoro::Task<void> ManualInstallUpdater::setFeedUrl(QString url) {
  feedUrl_ = std::move(url);
  co_return;
}

QCoro::Task<void> ManualInstallUpdater::setScheduledCheckInterval(int seconds) {
  interval_ = seconds;
  co_return;
}

QCoro::Task<void> ManualInstallUpdater::checkForUpdates(bool inBackground) {
  if (inBackground) co_return;
  // The notice belongs to the main window: the user asked from its footer.
  auto shown = AppAlertDialog::show(ServiceRegistry::instance().navigatorContext(),
                                    tr(QStringLiteral("update_manual_install_message")), AppAlertType::caution,
                                    {.title = tr(QStringLiteral("update_available_short")),
                                     .confirmText = tr(QStringLiteral("confirm")),
                                     .showCancelButton = false});
  co_await std::move(shown);
}

}  // namespace kw
