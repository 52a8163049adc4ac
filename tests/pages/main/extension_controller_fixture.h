#pragma once
// The market controller's tests: the controller over the loopback maker
// service and the real editor controller on a temporary workspace.
#include "pages/main/controllers/extension_controller.h"

#include "common/i18n/translation.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "services/auth/auth_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/loopback.h"
#include "support/maker_market_service.h"
#include "support/memory_secure_key_store.h"
#include "support/scoped_locale.h"

#include <QDateTime>

namespace kw::test {

inline QByteArray item(const QByteArray& id, const QByteArray& pid, const QByteArray& extra = {}) {
  return R"({"id":")" + id + R"(","pid":")" + pid + R"(","title":"Title )" + id + R"(","market":"spot")" +
         (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}
inline QByteArray listOf(const QList<QByteArray>& items) { return R"({"code":0,"data":{"list":[)" + items.join(",") + "]}}"; }
inline QByteArray detailOf(const QByteArray& record) { return R"({"code":0,"data":)" + record + "}"; }

inline QStringList idsOf(const std::vector<MarketExtension>& list) {
  QStringList ids;
  for (const MarketExtension& e : list) ids << e.id;
  return ids;
}

// The market controller over the loopback maker service and the real
// editor controller on a temporary workspace, both in the registry.
class ExtensionControllerTest : public BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    beforeRegistering();
    Translation::ensureRegistered();
    http = &putIsolatedHttpService();
    awaitSync(http->init());
    auth = &ServiceRegistry::instance().put(std::make_unique<AuthService>(secure, preferences));
    http->setSessionHook(auth, auth->lifetimeGuard());
    ServiceRegistry::instance().put(std::make_unique<ExtensionService>());
    BlueprintControllerOptions o = options();
    o.fileOffload = heldOffload();
    // The mount store and the live manager are services the market finds,
    // registered before the editor that holds them.
    mountStore = &ServiceRegistry::instance().put(std::move(store));
    liveManager = &ServiceRegistry::instance().put(std::move(manager));
    editor =
        &ServiceRegistry::instance().put(std::make_unique<BlueprintController>(*liveManager, *mountStore, std::move(o)));
  }
  // Where a test swaps the store or the manager before they are registered.
  virtual void beforeRegistering() {}
  void TearDown() override {
    market.server().releaseHeld();
    heldFiles->releaseAll();
    pumpPending();
    ServiceRegistry::instance().reset();
    BlueprintControllerFixture::TearDown();
  }

  // Registers the controller; its first load starts on the next turn.
  ExtensionController& makeMarket() {
    controller_ = &ServiceRegistry::instance().put(std::make_unique<ExtensionController>());
    return *controller_;
  }
  // ... and lets that load end.
  ExtensionController& makeLoadedMarket() {
    ExtensionController& made = makeMarket();
    EXPECT_TRUE(settle([&] { return !made.state().isLoading.current() && http->requestsInFlight() == 0; }));
    return made;
  }
  // Lets posted work, loopback answers and manual time's due callbacks run
  // until the condition holds.
  bool settle(const std::function<bool()>& condition) {
    return pumpUntil([&] {
      time->runPending();
      return condition();
    });
  }
  template <class T>
  void finish(QCoro::Task<T> task) {
    auto pending = launch(std::move(task));
    ASSERT_TRUE(settle([&] { return pending->done; }));
    resultOf(pending);
  }
  bool heldRequests(int n) {
    return settle([&] { return market.server().heldCount() == n; });
  }
  void logIn() {
    auth->token().set(SecretText(QStringLiteral("tok-1")));
    auth->loggedIn().set(true);
  }
  // A market document as the installer writes it.
  void writeMarketDocument(const QString& id, const QByteArray& metadata, qint64 updatedAtMs = 1'700'000'000'000,
                           const QString& folder = {}) {
    const QByteArray text = QStringLiteral(R"({"id":"%1","name":"Doc %1","version":"0.9.0","updatedAtMs":%2,)"
                                           R"("nodes":[],"connections":[],"metadata":)")
                                .arg(id)
                                .arg(updatedAtMs)
                                .toUtf8() +
                            metadata + "}";
    writeFile((folder.isEmpty() ? marketDir() : folder) + "/" + id + ".blueprint", text);
  }
  static QString localIso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs); }

  const ScopedLocale english{kLocaleEnUs};
  MakerMarketService market;  // before the login: its address is the maker's
  std::shared_ptr<MemorySecureKeyStore> secure = std::make_shared<MemorySecureKeyStore>();
  std::shared_ptr<PreferencesStore> preferences =
      std::make_shared<PreferencesStore>([this] { return data.path() + QStringLiteral("/preferences.json"); });
  HttpService* http = nullptr;
  AuthService* auth = nullptr;
  BlueprintTradeMountService* mountStore = nullptr;
  BlueprintLiveRuntimeManager* liveManager = nullptr;
  BlueprintController* editor = nullptr;
  ExtensionController* controller_ = nullptr;
};

}  // namespace kw::test
