#pragma once

#include "common/utils/app_support_paths.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/database/database_service.h"
#include "support/await_sync.h"

#include <QTemporaryDir>

#include <optional>

namespace kw::test {

// The registered database service over a fresh temporary home, and the
// live orders the tests store in it.
struct OrderRecordDatabase {
  struct Order {
    const char* clientId;
    const char* side;
    double quantity;
    double price;
    qint64 timeMs;
    bool reduceOnly = false;
    const char* symbol = "BTCUSDT";
    const char* mountId = "m1";
  };

  OrderRecordDatabase() {
    root.emplace(home.path() + QStringLiteral("/support"));
    service = &ServiceRegistry::instance().put(std::make_unique<DatabaseService>());
    service->setTemplateSourceDirectory(home.path() + QStringLiteral("/assets"));
    awaitSync(service->init());
  }

  void store(const Order& order) const { write(*service, order); }
  // The order as a filled market order row of `database`.
  static void write(DatabaseService& database, const Order& order) {
    BlueprintLiveOrderWrite write;
    write.clientOrderId = QString::fromLatin1(order.clientId);
    write.mountId = QString::fromLatin1(order.mountId);
    write.symbol = QString::fromLatin1(order.symbol);
    write.side = QString::fromLatin1(order.side);
    write.orderType = QStringLiteral("MARKET");
    write.status = QStringLiteral("FILLED");
    write.quantity = order.quantity;
    write.price = order.price;
    write.rawJson = json::writeText(Value::object({{QStringLiteral("reduceOnly"), order.reduceOnly}}));
    write.timeMs = order.timeMs;
    awaitSync(database.upsertBlueprintLiveOrder(std::move(write)));
  }

  QTemporaryDir home;
  std::optional<ScopedAppSupportRoot> root;
  DatabaseService* service = nullptr;
};

}  // namespace kw::test
