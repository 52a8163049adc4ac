#pragma once

#include "common/i18n/translation.h"
#include "services/accounts/api_account_service.h"
#include "common/utils/app_alert_dialog.h"
#include "services/settings/config_service.h"
#include "services/database/database_service.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "services/database/database_test_support.h"
#include "services/scoped_service_bindings.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace kw::test {

// Every alert the services opened, with the widget it was meant for.
struct RecordingAlertPresenter : AppAlertPresenter {
  QCoro::Task<std::optional<bool>> present(QPointer<QObject> context, AppAlert alert) override {
    contexts.push_back(context);
    alerts.push_back(std::move(alert));
    co_return std::nullopt;
  }
  std::vector<QPointer<QObject>> contexts;
  std::vector<AppAlert> alerts;
};

// Registers the account service (the first registration stays) and makes
// one account of `platform` the current one.
inline void signInTo(const char* platform) {
  ServiceRegistry::instance().put(std::make_unique<ApiAccountService>());
  AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                    {QStringLiteral("platform"), QString::fromLatin1(platform)},
                                                    {QStringLiteral("name"), QStringLiteral("main")},
                                                    {QStringLiteral("status"), 1},
                                                    {QStringLiteral("isDefault"), 1}})});
}

// Services over a real database in a temporary home: English texts, an
// empty account map, recorded alerts, a fresh registry holding the settings
// service `Config` (usually a scripted subclass) and a started database.
template <class Config>
class RegisteredServicesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    Translations::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
    AppConstants::apiAccount().clear();
    presenter = std::make_shared<RecordingAlertPresenter>();
    AppAlertDialog::installPresenter(presenter);
    auto& r = ServiceRegistry::instance();
    r.reset();
    config = static_cast<Config*>(&r.put<ConfigService>(std::make_unique<Config>()));
    database = &r.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(templatesSource());
    awaitSync(database->init());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    UtilityServiceBridge::reset();
    AppAlertDialog::installPresenter(nullptr);
    AppConstants::apiAccount().clear();
    Translations::instance().reset();
    DatabaseTest::TearDown();
  }

  ScopedServiceBindings bindings;
  std::shared_ptr<RecordingAlertPresenter> presenter;
  Config* config = nullptr;
  DatabaseService* database = nullptr;
};

}  // namespace kw::test
