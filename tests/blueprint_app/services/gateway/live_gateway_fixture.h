/*
 * Gives each test a fresh gateway, database and clock, and takes them down in reverse. Tests seed
 * order rows with storeRecord() and read them with records(), both of which go straight to the
 * DatabaseService and so check the gateway's writes independently.
 */
#pragma once
// A trading gateway over recording fakes, a real database in a temporary
// home and the process clock on a manual scheduler.
#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway.h"
#include "live_gateway_test_services.h"

#include "common/i18n/translation.h"
#include "common/utils/app_support_paths.h"
#include "foundation/json_reader.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/database/database_service.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {

// A parse error fails the test but does not stop it; the caller goes on with whatever value the
// parser returned.
inline Value jv(const char* text) {
  json::ParseResult parsed = json::parse(QByteArray(text));
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value;
}

inline ValueList rowsOf(const char* text) {
  const Value list = jv(text);
  return list.asList();
}

class LiveGatewayTest : public ::testing::Test {
 protected:
  static constexpr qint64 kStartMs = 1'700'000'000'000;
  static inline const QString kAccount = QStringLiteral("BINANCE:id:1");
  static inline const QString kMount = QStringLiteral("mount-2024-abc_XYZ");

  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    // Set before the database is created, so that its files land in the temporary home.
    root.emplace(home.path() + QStringLiteral("/support"));
    auto& registry = ServiceRegistry::instance();
    // Drops services an earlier test may have left registered.
    registry.reset();
    database = &registry.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(home.path() + QStringLiteral("/assets"));
    awaitSync(database->init());
    // Id 1 on BINANCE is the account that kAccount names.
    services->accountRows = rowsOf(R"([{"id":1,"platform":"BINANCE","name":"main","status":1}])");
  }
  void TearDown() override {
    // The registry owns the database, so the pointer is dead after this. A derived TearDown must
    // release its own users first and call this one last.
    ServiceRegistry::instance().reset();
    root.reset();
  }

  runtime::BlueprintRuntimeGatewayContext context(runtime::OrderMarketType type = runtime::OrderMarketType::futures,
                                                  const QString& mount = kMount) const {
    runtime::BlueprintRuntimeGatewayContext c;
    c.runtimeMode = QStringLiteral("live");
    c.accountKey = kAccount;
    c.platform = QStringLiteral("BINANCE");
    c.marketType = type;
    // Spot contexts keep the contract mode unset and use leverage 1.
    if (type == runtime::OrderMarketType::futures) c.contractMode = QStringLiteral("USDT");
    c.interval = QStringLiteral("15m");
    c.leverage = type == runtime::OrderMarketType::futures ? 10.0 : 1.0;
    c.mountId = mount;
    return c;
  }

  // Every stored strategy order of the mount, latest update first.
  ValueList records(const QString& mount = kMount) { return awaitSync(database->getBlueprintLiveOrders(100, mount)); }
  // Waits for the write, so the row can be found as soon as this returns.
  void storeRecord(const QString& clientOrderId, const QString& mount, const QString& exchangeOrderId = {}) {
    BlueprintLiveOrderWrite write;
    write.clientOrderId = clientOrderId;
    write.mountId = mount;
    write.exchangeOrderId = exchangeOrderId;
    write.accountKey = kAccount;
    write.platform = QStringLiteral("BINANCE");
    write.status = QStringLiteral("LIVE_ACCEPTED");
    write.orderType = QStringLiteral("limit");
    awaitSync(database->upsertBlueprintLiveOrder(write));
  }

  ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time{kStartMs};
  QTemporaryDir home;
  std::optional<ScopedAppSupportRoot> root;
  DatabaseService* database = nullptr;
  std::shared_ptr<RecordingGatewayServices> services = std::make_shared<RecordingGatewayServices>();
  // Built from services, which therefore has to be declared before it.
  BlueprintLiveRuntimeGateway gateway{services};
};

}  // namespace kw::test
