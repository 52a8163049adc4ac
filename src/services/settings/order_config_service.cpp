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
  auto read = DatabaseService::to().getOrderConfigs();
  const std::vector<db::OrderConfig> rows = co_await std::move(read);
  Value map = Value::map();
  for (const db::OrderConfig& c : rows) map.insert(c.name, c.value);
  configs_.set(map);
  accountModel_.set(parsedOr(map, kAccountModelKey, QStringLiteral("0"), 0));
  lever_.set(parsedOr(map, kLeverKey, QStringLiteral("10"), 10));
}

QCoro::Task<void> OrderConfigService::store(QString name, qint64 value) {
  const QString text = num::formatInt(value);
  Value map = configs_.current().shallowCopy();
  map.insert(name, text);
  configs_.set(map);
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
