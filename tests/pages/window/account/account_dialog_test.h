#pragma once

#include "global.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_alert_card.h"
#include "kit/widgets/dialogs/app_alert_dialog_view.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "services/accounts/account_user_ws_service.h"
#include "services/accounts/api_account_service.h"
#include "services/accounts/api_key_verify_service.h"
#include "services/database/database_service.h"
#include "services/database/database_test_support.h"
#include "services/settings/config_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/system/audio_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/fixtures.h"
#include "support/loopback.h"
#include "support/memory_secure_key_store.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace kw::test {

// The settings without the maker's symbol catalog, which these tests do
// not serve.
struct QuietAccountConfig : ConfigService {
  QCoro::Task<void> syncSymbolsFromServer() override { co_return; }
};

// No background key check after a save: the tests count the exchange's
// calls.
struct QuietKeyCheck : ApiKeyVerifyService {
  QCoro::Task<void> checkCurrentAccount() override { co_return; }
};

struct CountingAudio : AudioService {
  void playError() override {}
  void playLoginSuccess() override { ++loginCues; }
  int loginCues = 0;
};

// The account dialogs over a window of their own with the kit's real
// alerts: the real account service over a temporary database and an
// in-memory key store, the router, BinanceService on the loopback
// imitation and the user-data sessions.
class AccountDialogTest : public DatabaseTest {
 protected:
  static inline const QByteArray kKey = "acct-dialog-key-7f31";
  static inline const QByteArray kSecret = "acct-dialog-secret-c2e9";

  void SetUp() override {
    DatabaseTest::SetUp();
    Translation::ensureRegistered();
    BinanceTimeSync::reset();
    AppConstants::apiAccount().clear();
    http = &putIsolatedHttpService();
    awaitSync(http->init());
    Global::registerExchanges();
    installTradePlatformBindings();
    auto& r = ServiceRegistry::instance();
    config = &r.put<ConfigService>(std::make_unique<QuietAccountConfig>());
    database = &r.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(templatesSource());
    test::awaitSync(database->init());
    sockets = &r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    r.put(std::make_unique<BinanceService>());
    accounts = &r.put(std::make_unique<ApiAccountService>());
    r.put<ApiKeyVerifyService>(std::make_unique<QuietKeyCheck>());
    audio = static_cast<CountingAudio*>(&r.put<AudioService>(std::make_unique<CountingAudio>()));
    sessions = &r.put(std::make_unique<AccountUserWsService>());
    binance.addKey(kKey, kSecret);
    setRights("trading");
    AppAlertDialog::installPresenter(std::make_shared<AppAlertDialogView>());
    r.setNavigatorContext(&window);
    window.resize(1000, 760);
    window.show();
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::stackOf(&window)) route->close();
    settle([&] { return DialogRoute::stackOf(&window).empty(); });
    awaitSync(sockets->closeAll());
    pumpPending();
    const QString printed = diagnostics.joined();
    EXPECT_FALSE(printed.contains(QString::fromLatin1(kKey)));
    EXPECT_FALSE(printed.contains(QString::fromLatin1(kSecret)));
    ServiceRegistry::instance().setNavigatorContext(nullptr);
    AppAlertDialog::installPresenter(nullptr);
    ServiceRegistry::instance().reset();
    pumpPending();
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    BinanceTimeSync::reset();
    DatabaseTest::TearDown();
  }

  // The key's restrictions as the exchange answers them: a recorded variant,
  // with some fields changed.
  void setRights(const char* variant, Value changes = Value::map(), const QByteArray& key = kKey) {
    Value rights = fixture(QStringLiteral("binance"), QStringLiteral("rest_api_restrictions"),
                           QString::fromLatin1(variant))
                       .deepCopy();
    if (changes.isMap()) {
      for (const auto& change : changes.asMap()) rights.insert(change.first, change.second);
    }
    binance.setApiRestrictions(key, json::write(rights));
  }

  // Lets loopback I/O land and moves manual time (fades, retries) until
  // done holds.
  bool settle(const std::function<bool()>& done) {
    return settleOnManualTime(*time, done, 50, 400,
                              [&] { return http->requestsInFlight() > 0 || database->jobsInFlight() > 0; });
  }
  template <class W>
  W* find() const {
    return window.findChild<W*>();
  }
  template <class W>
  bool gone() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.findChild<W*>() == nullptr;
  }
  AppAlertCard* alert() const { return window.findChild<AppAlertCard*>(); }
  struct Shown {
    AppAlertType type;
    QString message;
    Qt::TextFormat format;
  };
  // The alert on screen, closed again by its close button.
  std::optional<Shown> takeAlert() {
    if (!settle([&] { return alert() != nullptr; })) return std::nullopt;
    AppAlertCard* card = alert();
    Shown shown{card->alert().type, card->message()->text(), card->message()->textFormat()};
    DialogRoute::of(card)->close();
    settle([&] { return alert() == nullptr; });
    return shown;
  }
  // A button takes its tap a turn later while a field has the focus.
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    time->advance(0);
  }
  // Types text into a field with key events, after emptying it.
  void type(InputWidget* field, const QString& text) {
    QLineEdit* edit = field->lineEditor();
    ASSERT_NE(edit, nullptr);
    click(edit);
    time->advance(1);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }

  ScopedManualTime time;
  ScopedLocale locale{kLocaleEnUs};
  ScopedMemorySecureKeyStore store;
  CapturedDiagnostics diagnostics;
  BinanceImitation binance;
  ScopedEnv env{binance.endpointEnvironment()};
  ScopedEnv userEnv{binance.userDataEnvironment()};
  ScopedEnv noEcho{{"KWELT_IP_ECHO_URL", {}}};
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  DatabaseService* database = nullptr;
  WebSocketService* sockets = nullptr;
  ApiAccountService* accounts = nullptr;
  AccountUserWsService* sessions = nullptr;
  CountingAudio* audio = nullptr;
  QWidget window;
};

}  // namespace kw::test
