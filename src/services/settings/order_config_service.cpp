#include "services/settings/order_config_service.h"

#include "foundation/number_format.h"
#include "services/database/database_service.h"

namespace kw {
namespace {

qint64 parsedOr(const Value& map, const QString& name, const QString& absent, qint64 fallback) {
  const Value v = map.value(name);
  const QString text = v.isString() ? v.stringRef() : absent;
  return num::tryParseInt(text).value_or(fallback);
}

}  // namespace

QCoro::Task<void> OrderConfigService::init() {
  auto load = loadFromDb();
  co_await std::move(load);
}

QCoro::Task<void> OrderConfigService::loadFromDb() {
  loading_ = true;
  setWhileLoading_.clear();
  auto read = DatabaseService::to().getOrderConfigs();
  const std::vector<db::OrderConfig> rows = co_await std::move(read);
  loading_ = false;
  Value map = Value::map();
  for (const db::OrderConfig& c : rows) map.insert(c.name, c.value);
  // A choice made in the window while the read was queued was written after
  // it, so the read holds the older value.
  const Value current = configs_.current();
  for (const QString& name : std::as_const(setWhileLoading_)) map.insert(name, current.value(name));
  setWhileLoading_.clear();
  configs_.set(map);
  accountModel_.set(parsedOr(map, kAccountModelKey, QStringLiteral("0"), 0));
  lever_.set(parsedOr(map, kLeverKey, QStringLiteral("10"), 10));
}

QCoro::Task<void> OrderConfigService::store(QString name, qint64 value) {
  const QString text = num::formatInt(value);
  Value map = configs_.current().shallowCopy();
  map.insert(name, text);
  configs_.set(map);
  if (loading_) setWhileLoading_.insert(name);
  auto write = DatabaseService::to().upsertOrderConfig(name, text);
  co_await std::move(write);
}

QCoro::Task<void> OrderConfigService::updateLever(qint64 value) {
  lever_.set(value);
  auto s = store(kLeverKey, value);
  co_await std::move(s);
}

QCoro::Task<void> OrderConfigService::updateAccountModel(qint64 value) {
  accountModel_.set(value);
  auto s = store(kAccountModelKey, value);
  co_await std::move(s);
}

}  // namespace kw
