#include "pages/window/blueprints_order/controller/blue_prints_order_record_controller.h"

#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "services/database/database_service.h"

#include <exception>

namespace kw {

BluePrintsOrderRecordController::BluePrintsOrderRecordController(QString mountId) : mountId_(std::move(mountId)) {}

BluePrintsOrderRecordController::~BluePrintsOrderRecordController() { reloadTimer_.cancel(); }

void BluePrintsOrderRecordController::onInit() {
  spawn(reload(true));
  reloadTimer_.cancel();
  reloadTimer_ = scheduler().periodic(kReloadIntervalMs, [this, guard = lifetime_.guard()] {
    if (guard) spawn(reload(false));
  });
}

void BluePrintsOrderRecordController::onClose() {
  reloadTimer_.cancel();
  lifetime_.release();
}

std::optional<BlueprintTradeMount> BluePrintsOrderRecordController::resolveMount(const QString& mountId) {
  auto* editor = tryFind<BlueprintController>();
  if (editor == nullptr) return std::nullopt;
  for (const BlueprintTradeMount& mount : editor->mountService().mounts().items()) {
    if (mount.id == mountId) return mount;
  }
  return std::nullopt;
}

QCoro::Task<void> BluePrintsOrderRecordController::reload(bool showLoading) {
  if (mountId_.trimmed().isEmpty() || reloading_) co_return;
  reloading_ = true;
  if (showLoading) isLoading_.set(true);
  errorMessage_.set(QString());
  const LifetimeGuard guard = lifetime_.guard();
  mount_.set(resolveMount(mountId_));
  std::vector<BluePrintsOrderTradeRecord> next;
  QString error;
  auto* database = tryFind<DatabaseService>();
  if (database == nullptr) {
    error = kNoDatabaseText;
  } else {
    try {
      auto query = database->getBlueprintLiveOrders(kRowLimit, mountId_);
      const ValueList rows = co_await std::move(query);
      if (!guard) co_return;
      next = buildTradeRecords(rows);
    } catch (...) {
      error = describeException(std::current_exception());
    }
  }
  if (!guard) co_return;
  records_.set(std::move(next));
  errorMessage_.set(error);
  if (showLoading) isLoading_.set(false);
  reloading_ = false;
}

QString BluePrintsOrderRecordController::displayTitle() const {
  const std::optional<BlueprintTradeMount>& mount = mount_.current();
  if (!mount) return kw::tr(QStringLiteral("blueprint_order_records"));
  const QString name = mount->blueprintName.trimmed();
  const QString symbol = mount->symbol.trimmed();
  return (name.isEmpty() ? kw::tr(QStringLiteral("blueprint")) : name) + QStringLiteral(" · ") +
         (symbol.isEmpty() ? QStringLiteral("--") : symbol);
}

}  // namespace kw
