#include "services/accounts/account_user_ws_fixture.h"

#include "services/accounts/api_account_service.h"
#include "services/accounts/api_key_verify_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/platform/landed_exchanges.h"
#include "exchanges/binance/binance_service.h"
#include "services/registered_services_test.h"
#include "support/await_sync.h"
#include "support/memory_secure_key_store.h"

namespace kw::test {
namespace {

struct QuietConfig : ConfigService {
  QCoro::Task<void> syncSymbolsFromServer() override { co_return; }
};

struct QuietVerify : ApiKeyVerifyService {
  QCoro::Task<void> checkCurrentAccount() override { co_return; }
};

// The sessions' ports with the accounts of the real account service.
struct AccountServicePorts : FakeSessionPorts {
  std::optional<Value> currentAccount() override { return ApiAccountService::to().currentLoggedInAccount(); }
  QCoro::Task<std::optional<Value>> loadCurrentCredentials() override {
    auto load = ApiAccountService::to().ensureCurrentLoggedInCredentialsLoaded();
    co_return co_await std::move(load);
  }
  ObservableList<Value>& accountList() override { return AppConstants::apiAccount(); }
};

// Saving and deleting accounts through the account service with the
// user-data sessions registered.
class AccountChangesStartSessionsTest : public RegisteredServicesTest<QuietConfig> {
 protected:
  void SetUp() override {
    RegisteredServicesTest::SetUp();
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<BinanceService>());
    installTradePlatformBindings();
    test::installLandedExchanges();
    accounts = &r.put(std::make_unique<ApiAccountService>());
    r.put<ApiKeyVerifyService>(std::make_unique<QuietVerify>());
    ports = std::make_shared<AccountServicePorts>();
    ports->exchanges[QStringLiteral("Binance")] = &binance;
    streams = &r.put(std::make_unique<AccountUserWsService>(ports));
  }

  ScopedManualTime time;
  ScopedMemorySecureKeyStore store;
  FakeUserExchange binance{QStringLiteral("Binance")};
  std::shared_ptr<AccountServicePorts> ports;
  ApiAccountService* accounts = nullptr;
  AccountUserWsService* streams = nullptr;
};

TEST_F(AccountChangesStartSessionsTest, ASaveStartsTheSessionAfterItAndADeleteWaitsUntilItIsGone) {
  awaitSync(accounts->saveAccountAndCache(SecretText(QStringLiteral("AK-1")), SecretText(),
                                          SecretText(QStringLiteral("SK-1")), QStringLiteral("main"),
                                          QStringLiteral("Binance")));
  // Not inside the save: right after the step that finished it.
  EXPECT_TRUE(streams->sessionKeys().empty());
  time->runPending();
  ASSERT_EQ(streams->sessionKeys().size(), 1u);
  const QString key = streams->sessionKeys().front();
  EXPECT_TRUE(ports->isOpen(key + QStringLiteral("_futures_user")));
  EXPECT_EQ(binance.seenKeys, std::vector<QString>{QStringLiteral("AK-1")});

  awaitSync(accounts->deleteAccount(QStringLiteral("main"), QStringLiteral("Binance")));
  EXPECT_TRUE(streams->sessionKeys().empty());
  EXPECT_FALSE(ports->isOpen(key + QStringLiteral("_futures_user")));
}

}  // namespace
}  // namespace kw::test
