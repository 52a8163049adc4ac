#include "pages/main/home/data_list/view/futures_position_units.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/number_format_utils.h"
#include "foundation/service_registry.h"
#include "services/order/futures_quantity_validation.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/trade_line_tick.h"

#include <cmath>

namespace kw::futures_position_units {

namespace {

QString upperText(const Value& row, const char* key) {
  return row.get(QLatin1String(key)).toString().trimmed().toUpper();
}

std::optional<Value> catalogRecord(const QString& platform, const QString& symbol, const QString& mode) {
  const ConfigService* config = tryFind<ConfigService>();
  if (!config || platform.isEmpty() || symbol.isEmpty()) return std::nullopt;
  if (auto row = config->findSymbolCatalogItem(true, platform, symbol, mode)) return row;
  return mode.isEmpty() ? std::nullopt : config->findSymbolCatalogItem(true, platform, symbol);
}

}  // namespace

Units resolve(const Value& row) {
  const QString platform = row.get(QStringLiteral("platform")).toString().trimmed();
  const QString symbol = upperText(row, "symbol");
  QString mode = upperText(row, "mode");
  if (mode.isEmpty()) mode = upperText(row, "productType");
  Units units;
  if (const std::optional<Value> record = catalogRecord(platform, symbol, mode)) {
    units.base = upperText(*record, "base_asset");
    if (units.base.isEmpty()) units.base = upperText(*record, "prefix");
    units.quote = upperText(*record, "quote_asset");
    if (units.quote.isEmpty()) units.quote = upperText(*record, "suffix");
    units.quantityStep = futuresQuantityStep(platform, *record, true);
  }
  const QString pair = GeneralUtils::normalizeSymbolPair(Value(symbol)).toUpper();
  if (units.quote.isEmpty()) {
    for (const char* quote : {"USDT", "USDC", "USD"}) {
      if (pair.endsWith(QLatin1String(quote)) && pair.size() > qsizetype(qstrlen(quote))) {
        units.quote = QString::fromLatin1(quote);
        break;
      }
    }
  }
  if (units.base.isEmpty() && !units.quote.isEmpty() && pair.endsWith(units.quote)) {
    units.base = pair.left(pair.size() - units.quote.size());
  }
  // These exchanges count a position in contracts, not in the base asset.
  const QString exchange = platform.toUpper();
  if (exchange == QLatin1String("OKX") || exchange == QLatin1String("HTX")) {
    units.base.clear();
    units.inContracts = true;
  }
  return units;
}

void UnitsMemo::followCatalog() {
  const ConfigService* config = tryFind<ConfigService>();
  const quint64 revision = config ? config->symbolCatalogRevision(true) : 0;
  // A handful of symbols at a time; a bound keeps a long session's few.
  if (config != catalog_ || revision != revision_ || byRow_.size() > 4096) {
    byRow_.clear();
    placed_.clear();
    catalog_ = config;
    revision_ = revision;
  }
}

UnitsMemo::RowView UnitsMemo::read(const Value& row, QString (&held)[4]) {
  static const Key kPlatform("platform");
  static const Key kSymbol("symbol");
  static const Key kMode("mode");
  static const Key kProductType("productType");
  // A field's text as toString gives it, in place for a text; a field of
  // another kind (none, or a secret) is held for the look-up.
  const auto textOf = [&](const Key& key, QString& hold) -> QStringView {
    const Value& value = row.get(key);
    if (value.isString()) return value.stringRef();
    hold = value.toString();
    return hold;
  };
  return {textOf(kPlatform, held[0]), textOf(kSymbol, held[1]), textOf(kMode, held[2]), textOf(kProductType, held[3])};
}

UnitsMemo::Entry& UnitsMemo::entryFor(const RowView& view, const Value& row) {
  auto found = byRow_.find(view);
  if (found == byRow_.end()) {
    RowKey key{view.platform.toString(), view.symbol.toString(), view.mode.toString(), view.productType.toString()};
    found = byRow_.emplace(std::move(key), resolve(row)).first;
  }
  return *found;
}

const Units& UnitsMemo::of(const Value& row) {
  followCatalog();
  QString held[4];
  return entryFor(read(row, held), row).second;
}

const Units& UnitsMemo::ofPlaced(size_t place, const Value& row) {
  followCatalog();
  QString held[4];
  const RowView view = read(row, held);
  if (place < placed_.size() && placed_[place] && viewOf(placed_[place]->first) == view) return placed_[place]->second;
  const Entry& entry = entryFor(view, row);
  if (place >= placed_.size()) placed_.resize(place + 1, nullptr);
  placed_[place] = &entry;
  return entry.second;
}

QString Units::quantityUnit() const { return inContracts ? tr(QStringLiteral("contract_unit")) : base; }

QString quantityText(double quantity, const Units& units) {
  QString figure;
  if (units.quantityStep && *units.quantityStep > 0 && std::isfinite(quantity)) {
    const double step = *units.quantityStep;
    figure = GeneralUtils::formatDecimalText(Value(TradeLineTick::round(quantity, step)),
                                             NumberFormatUtils::decimalsOfStep(step).value_or(0), true, true);
  } else {
    figure = GeneralUtils::formatDecimalText(Value(quantity), 8, false, true);
  }
  return withUnit(figure, units.quantityUnit());
}

QString quantityInput(double quantity, const Units& units) {
  Units stepOnly;
  stepOnly.quantityStep = units.quantityStep;
  return quantityText(quantity, stepOnly).remove(u',');
}

QString withUnit(const QString& figure, const QString& unit) {
  return unit.isEmpty() ? figure : figure + QLatin1Char(' ') + unit;
}

}  // namespace kw::futures_position_units
