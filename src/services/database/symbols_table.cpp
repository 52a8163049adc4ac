#include "services/database/symbols_table.h"

#include <QHash>

namespace kw::db {
namespace {
template <class T>
size_t hashOptional(const std::optional<T>& v, size_t seed) {
  return v ? qHashMulti(seed, true, *v) : qHash(false, seed);
}

// The record and its change record describe the same fields in the same
// order.
template <class Record>
QString describeFields(const char* typeName, const Record& r) {
  return TextForm(typeName)
      .add("id", r.id)
      .add("platform", r.platform)
      .add("type", r.type)
      .add("mode", r.mode)
      .add("symbol", r.symbol)
      .add("prefix", r.prefix)
      .add("suffix", r.suffix)
      .add("baseAsset", r.baseAsset)
      .add("quoteAsset", r.quoteAsset)
      .add("pricePlace", r.pricePlace)
      .add("minTrade", r.minTrade)
      .add("maxTrade", r.maxTrade)
      .add("minLever", r.minLever)
      .add("maxLever", r.maxLever)
      .add("extra", r.extra)
      .done();
}

}  // namespace

const TableDefinition& SymbolsTable::definition() {
  static const TableDefinition table{"symbols",
                              {
                                  {"id", "id", SqlType::integer, false, nullptr, true},
                                  {"platform", "platform", SqlType::text},
                                  {"type", "type", SqlType::text},
                                  {"mode", "mode", SqlType::text},
                                  {"symbol", "symbol", SqlType::text},
                                  {"prefix", "prefix", SqlType::text, true},
                                  {"suffix", "suffix", SqlType::text, true},
                                  {"base_asset", "baseAsset", SqlType::text, true},
                                  {"quote_asset", "quoteAsset", SqlType::text, true},
                                  {"price_place", "pricePlace", SqlType::integer, true},
                                  {"min_trade", "minTrade", SqlType::real, true},
                                  {"max_trade", "maxTrade", SqlType::real, true},
                                  {"min_lever", "minLever", SqlType::real, true},
                                  {"max_lever", "maxLever", SqlType::real, true},
                                  {"extra", "extra", SqlType::text, true},
                              },
                              {QStringLiteral("id")},
                              {}};
  return table;
}

Symbol SymbolsTable::map(const ValueMap& row, const QString& tablePrefix) const {
  const RowReader r(row, definition_->name, tablePrefix);
  Symbol s;
  s.id = r.integer("id");
  s.platform = r.text("platform");
  s.type = r.text("type");
  s.mode = r.text("mode");
  s.symbol = r.text("symbol");
  s.prefix = r.optionalText("prefix");
  s.suffix = r.optionalText("suffix");
  s.baseAsset = r.optionalText("base_asset");
  s.quoteAsset = r.optionalText("quote_asset");
  s.pricePlace = r.optionalInteger("price_place");
  s.minTrade = r.optionalReal("min_trade");
  s.maxTrade = r.optionalReal("max_trade");
  s.minLever = r.optionalReal("min_lever");
  s.maxLever = r.optionalReal("max_lever");
  s.extra = r.optionalText("extra");
  return s;
}

size_t Symbol::hashCode() const {
  size_t h = qHashMulti(0, id, platform, type, mode, symbol);
  h = hashOptional(prefix, h);
  h = hashOptional(suffix, h);
  h = hashOptional(baseAsset, h);
  h = hashOptional(quoteAsset, h);
  h = hashOptional(pricePlace, h);
  h = hashOptional(minTrade, h);
  h = hashOptional(maxTrade, h);
  h = hashOptional(minLever, h);
  h = hashOptional(maxLever, h);
  return hashOptional(extra, h);
}

Value Symbol::toJson() const {
  ValueMap m;
  m.insert({QStringLiteral("id"), jsonOf(id)});
  m.insert({QStringLiteral("platform"), jsonOf(platform)});
  m.insert({QStringLiteral("type"), jsonOf(type)});
  m.insert({QStringLiteral("mode"), jsonOf(mode)});
  m.insert({QStringLiteral("symbol"), jsonOf(symbol)});
  m.insert({QStringLiteral("prefix"), jsonOf(prefix)});
  m.insert({QStringLiteral("suffix"), jsonOf(suffix)});
  m.insert({QStringLiteral("baseAsset"), jsonOf(baseAsset)});
  m.insert({QStringLiteral("quoteAsset"), jsonOf(quoteAsset)});
  m.insert({QStringLiteral("pricePlace"), jsonOf(pricePlace)});
  m.insert({QStringLiteral("minTrade"), jsonOf(minTrade)});
  m.insert({QStringLiteral("maxTrade"), jsonOf(maxTrade)});
  m.insert({QStringLiteral("minLever"), jsonOf(minLever)});
  m.insert({QStringLiteral("maxLever"), jsonOf(maxLever)});
  m.insert({QStringLiteral("extra"), jsonOf(extra)});
  return Value(std::move(m));
}

QString Symbol::toString() const { return describeFields("Symbol", *this); }

ValueMap SymbolsCompanion::toColumns() const {
  ValueMap c;
  putColumn(c, "id", id);
  putColumn(c, "platform", platform);
  putColumn(c, "type", type);
  putColumn(c, "mode", mode);
  putColumn(c, "symbol", symbol);
  putColumn(c, "prefix", prefix);
  putColumn(c, "suffix", suffix);
  putColumn(c, "base_asset", baseAsset);
  putColumn(c, "quote_asset", quoteAsset);
  putColumn(c, "price_place", pricePlace);
  putColumn(c, "min_trade", minTrade);
  putColumn(c, "max_trade", maxTrade);
  putColumn(c, "min_lever", minLever);
  putColumn(c, "max_lever", maxLever);
  putColumn(c, "extra", extra);
  return c;
}

QString SymbolsCompanion::toString() const { return describeFields("SymbolsCompanion", *this); }

}  // namespace kw::db
