#include "pages/main/home/data_list/controller/data_list_figures.h"

#include "common/utils/number_format_utils.h"
#include "common/utils/value_readers.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

#include <QHash>

namespace kw::data_list_figures {

namespace {

QString textOf(const Value& row, const char* key) {
  const Value& value = row.get(QLatin1String(key));
  return value.isNull() ? QString() : value_readers::valueText(value).trimmed();
}

}  // namespace

SymbolPrecision precisionOf(const Value& row, bool futures) {
  const ConfigService* config = tryFind<ConfigService>();
  if (!config) return {};
  const QString platform = textOf(row, "platform");
  const QString symbol = textOf(row, "symbol");
  const QString rawSymbol = textOf(row, "rawSymbol");
  QString mode;
  if (futures) {
    mode = textOf(row, "mode");
    if (mode.isEmpty()) mode = textOf(row, "productType");
  }
  // Every cell of every rebuild asks: answers are kept until the catalog changes.
  struct Memo {
    const ConfigService* config = nullptr;
    quint64 spotRevision = 0;
    quint64 futuresRevision = 0;
    QHash<QString, SymbolPrecision> known;
  };
  static Memo memo;
  const quint64 spotRevision = config->symbolCatalogRevision(false);
  const quint64 futuresRevision = config->symbolCatalogRevision(true);
  if (memo.config != config || memo.spotRevision != spotRevision || memo.futuresRevision != futuresRevision) {
    memo = {config, spotRevision, futuresRevision, {}};
  }
  const QString key = (futures ? u'F' : u'S') + platform.toUpper() + u'|' + symbol + u'|' + rawSymbol + u'|' + mode;
  if (const auto found = memo.known.constFind(key); found != memo.known.cend()) return *found;
  SymbolPrecision precision;
  for (const QString& name : {symbol, rawSymbol}) {
    if (name.isEmpty()) continue;
    precision = SymbolPrecision::lookUp(futures, platform, name, mode);
    // A row whose mode the catalog spells otherwise still has its symbol's rules.
    if (precision == SymbolPrecision{} && !mode.isEmpty()) precision = SymbolPrecision::lookUp(futures, platform, name);
    if (precision != SymbolPrecision{}) break;
  }
  memo.known.insert(key, precision);
  return precision;
}

QString price(double value, const Value& row, bool futures) {
  return NumberFormatUtils::formatFigure(value, precisionOf(row, futures).price.value_or(kFallbackDecimals));
}

QString size(double value, const Value& row, bool futures) {
  return NumberFormatUtils::formatFigure(value, precisionOf(row, futures).size.value_or(kFallbackDecimals));
}

}  // namespace kw::data_list_figures
