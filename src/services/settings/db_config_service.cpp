#include "services/settings/db_config_service.h"

#include "services/settings/config_service.h"
#include "services/settings/config_service_neighbours.h"
#include "services/database/database_service.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/number_format.h"

#include <QHash>

namespace kw {
namespace {

std::optional<Value> parseStoredList(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  QString json = text;
  json.replace(u'\'', u'"');
  json::ParseResult parsed = json::parseText(json);
  if (!parsed.ok() || !parsed.value.isList()) return std::nullopt;
  return parsed.value;
}

}  // namespace

QStringList DbConfigService::parseStringList(const QString& text) {
  const std::optional<Value> list = parseStoredList(text);
  if (!list) return {};
  QStringList out;
  for (const Value& v : list->asList()) out << textForm(v);
  return out;
}

ValueList DbConfigService::parseMapList(const QString& text) {
  const std::optional<Value> list = parseStoredList(text);
  if (!list) return {};
  ValueList out;
  for (const Value& v : list->asList()) {
    if (!v.isMap()) continue;
    const Value symbol = v.value(QStringLiteral("symbol"));
    const Value mode = v.value(QStringLiteral("mode"));
    const QString s = symbol.isNull() ? QString() : textForm(symbol);
    const QString m = mode.isNull() ? QString() : textForm(mode);
    if (s.isEmpty() || m.isEmpty()) continue;
    out.push_back(Value::object({{QStringLiteral("symbol"), s}, {QStringLiteral("mode"), m}}));
  }
  return out;
}

QCoro::Task<void> DbConfigService::init() {
  auto read = DatabaseService::to().getConfigs();
  const std::vector<db::Config> rows = co_await std::move(read);
  if (rows.empty()) co_return;
  QHash<QString, QString> stored;
  for (const db::Config& c : rows) stored.insert(c.key, c.value);

  ConfigService& config = ConfigService::to();
  config.defaultDataSource().set(stored.value(QStringLiteral("defaultDataSource"), QStringLiteral("Binance")));
  config.marketMode().set(stored.value(QStringLiteral("marketMode"), QStringLiteral("Futures")));
  const QStringList chartSymbols = parseStringList(stored.value(QStringLiteral("chartSymbols")));
  if (!chartSymbols.isEmpty()) config.chartSymbols().assign(std::vector<QString>(chartSymbols.begin(), chartSymbols.end()));
  ValueList futures = parseMapList(stored.value(QStringLiteral("futuresChartSymbols")));
  if (!futures.empty()) config.futuresChartSymbols().assign(std::move(futures));

  auto accounts = loadAccountCache();
  co_await std::move(accounts);
}

QCoro::Task<void> DbConfigService::loadAccountCache() {
  // Without verification: the key check runs later among the background
  // tasks.
  std::optional<QCoro::Task<void>> load = ConfigServiceNeighbourBridge::initAccountCache(false);
  if (!load) co_return;
  co_await std::move(*load);
}

}  // namespace kw
