// Project metadata and the active blueprint's execution settings.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "pages/blueprint/index/project/blueprint_metadata.h"
#include "services/settings/config_service.h"

namespace kw {

namespace {

namespace md = blueprint_metadata;

// The metadata value, else the execution's.
Value metadataOrExecution(const Value& metadata, const Value& execution, const QString& key) {
  const Value own = metadata.value(key);
  return own.isNull() ? execution.value(key) : own;
}

}  // namespace

Value BlueprintController::normalizeMetadata(const Value& metadata) const {
  return md::normalizeMetadata(metadata, {resolveDefaultExecutionAccountKey(), candleIntervalSetting()});
}

Value BlueprintController::normalizeMetadataForOutsideDocument(const Value& metadata) const {
  // A file from elsewhere must not be pointed at the user's account.
  return md::normalizeMetadata(metadata, {QString(), candleIntervalSetting()});
}

QString BlueprintController::resolveDefaultExecutionAccountKey() const {
  if (options_.defaultExecutionAccountKey) return options_.defaultExecutionAccountKey();
  const std::vector<Value>& accounts = AppConstants::apiAccount().items();
  if (accounts.empty()) return {};
  std::vector<const Value*> pool;
  for (const Value& account : accounts) {
    if (md::toInt(account.value(QStringLiteral("status"))) == 1) pool.push_back(&account);
  }
  if (pool.empty()) {
    for (const Value& account : accounts) pool.push_back(&account);
  }
  const Value* chosen = pool.front();
  for (const Value* account : pool) {
    if (md::toInt(account->value(QStringLiteral("isDefault"))) == 1) {
      chosen = account;
      break;
    }
  }
  return AccountKeyUtils::legacy(*chosen);
}

QString BlueprintController::candleIntervalSetting() const {
  if (options_.candleIntervalSetting) return options_.candleIntervalSetting();
  if (auto* config = tryFind<ConfigService>()) return config->defaultInterval().current();
  return {};
}

Value BlueprintController::activeExecutionMetadataValue(const QString& key) const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return {};
  return metadataOrExecution(document->metadata(), md::executionMetadata(document->metadata()), key);
}

double BlueprintController::activeExecutionFeeBps() const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  return document ? executionFeeBpsOf(*document) : md::normalizeFeeBps({}, 2);
}

double BlueprintController::executionFeeBpsOf(const BlueprintDocument& document) const {
  const Value execution = md::executionMetadata(document.metadata());
  Value fee = execution.value(QStringLiteral("feeBps"));
  if (fee.isNull()) fee = execution.value(QStringLiteral("takerFeeBps"));
  if (fee.isNull()) fee = execution.value(QStringLiteral("makerFeeBps"));
  return md::normalizeFeeBps(fee, 2);
}

double BlueprintController::activeExecutionFeePercent() const { return activeExecutionFeeBps() / 100; }

double BlueprintController::activeExecutionLeverage() const {
  return md::normalizeLeverage(activeExecutionMetadataValue(QStringLiteral("leverage")));
}

double BlueprintController::activeExecutionMargin() const {
  return md::normalizeMargin(activeExecutionMetadataValue(QStringLiteral("margin")), activeExecutionInitialCapital());
}

double BlueprintController::activeExecutionInitialCapital() const {
  return md::normalizeInitialCapital(activeExecutionMetadataValue(QStringLiteral("initialCapital")));
}

QString BlueprintController::activeExecutionContractMode() const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return md::normalizeContractMode({});
  const Value& metadata = document->metadata();
  const Value execution = md::executionMetadata(metadata);
  Value mode = metadata.value(QStringLiteral("contractMode"));
  if (mode.isNull()) mode = metadata.value(QStringLiteral("mode"));
  if (mode.isNull()) mode = execution.value(QStringLiteral("contractMode"));
  if (mode.isNull()) mode = execution.value(QStringLiteral("mode"));
  return md::normalizeContractMode(md::textOf(mode));
}

QString BlueprintController::activeExecutionMarketType() const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return md::normalizeMarketType({});
  Value type = activeExecutionMetadataValue(QStringLiteral("marketType"));
  if (type.isNull()) type = document->metadata().value(QStringLiteral("type"));
  return md::normalizeMarketType(md::textOf(type));
}

QString BlueprintController::activeExecutionInterval() const {
  return md::normalizeInterval(md::textOf(activeExecutionMetadataValue(QStringLiteral("interval"))),
                               candleIntervalSetting());
}

}  // namespace kw
