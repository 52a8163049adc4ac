#include "pages/main/home/data_list/controller/data_list_figures.h"

#include "common/utils/number_format_utils.h"
#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

#include <optional>

namespace kw::data_list_figures {

namespace {

QString textOf(const Value& row, const char* key) {
  const Value& value = row.get(literalKey(key));
  return value.isNull() ? QString() : value_readers::valueText(value).trimmed();
}

// The last answer and what it was worked out from: a row's price and size
// cells ask in turn with the same fields, and each look-up builds its key
// and hashes it (twice for a symbol the catalog does not tell).
struct LastAnswer {
  const ConfigService* config = nullptr;
  quint64 revision = 0;
  bool futures = false;
  QString platform;
  QString symbol;
  QString rawSymbol;
  QString mode;
  SymbolPrecision precision;
};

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
  const ConfigService* config = tryFind<ConfigService>();
  const quint64 revision = config ? config->symbolCatalogRevision(futures) : 0;
  static std::optional<LastAnswer> last;
  if (last && last->config == config && last->revision == revision && last->futures == futures &&
      last->platform == platform && last->symbol == symbol && last->rawSymbol == rawSymbol && last->mode == mode) {
    return last->precision;
  }
  SymbolPrecision precision;
  for (const QString& name : {symbol, rawSymbol}) {
    if (name.isEmpty()) continue;
    precision = SymbolPrecision::lookUp(futures, platform, name, mode);
    // A row whose mode the catalog spells otherwise still has its symbol's rules.
    if (precision == SymbolPrecision{} && !mode.isEmpty()) precision = SymbolPrecision::lookUp(futures, platform, name);
    if (precision != SymbolPrecision{}) break;
  }
  last = LastAnswer{config, revision, futures, platform, symbol, rawSymbol, mode, precision};
  return precision;
}

QString price(double value, const Value& row, bool futures) {
  return NumberFormatUtils::formatFigure(value, precisionOf(row, futures).price.value_or(kFallbackDecimals));
}

QString size(double value, const Value& row, bool futures) {
  return NumberFormatUtils::formatFigure(value, precisionOf(row, futures).size.value_or(kFallbackDecimals));
}

}  // namespace kw::data_list_figures
