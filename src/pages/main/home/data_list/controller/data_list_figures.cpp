#include "pages/main/home/data_list/controller/data_list_figures.h"

#include "common/utils/number_format_utils.h"
#include "common/utils/value_readers.h"


namespace kw::data_list_figures {

namespace {

QString textOf(const Value& row, const char* key) {
  const Value& value = row.get(QLatin1String(key));
  return value.isNull() ? QString() : value_readers::valueText(value).trimmed();
}

}  // namespace

SymbolPrecision precisionOf(const Value& row, bool futures) {
  const QString platform = textOf(row, "platform");
  const QString symbol = textOf(row, "symbol");
  const QString rawSymbol = textOf(row, "rawSymbol");
  QString mode;
  if (futures) {
    mode = textOf(row, "mode");
    if (mode.isEmpty()) mode = textOf(row, "productType");
  }
  SymbolPrecision precision;
  for (const QString& name : {symbol, rawSymbol}) {
    if (name.isEmpty()) continue;
    precision = SymbolPrecision::lookUp(futures, platform, name, mode);
    // A row whose mode the catalog spells otherwise still has its symbol's rules.
    if (precision == SymbolPrecision{} && !mode.isEmpty()) precision = SymbolPrecision::lookUp(futures, platform, name);
    if (precision != SymbolPrecision{}) break;
  }
  return precision;
}

QString price(double value, const Value& row, bool futures) {
  return NumberFormatUtils::formatFigure(value, precisionOf(row, futures).price.value_or(kFallbackDecimals));
}

QString size(double value, const Value& row, bool futures) {
  return NumberFormatUtils::formatFigure(value, precisionOf(row, futures).size.value_or(kFallbackDecimals));
}

}  // namespace kw::data_list_figures
