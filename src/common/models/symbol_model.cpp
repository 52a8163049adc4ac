/*
 * Turns a price list row into a Value map in which each field has an entry, so a reader finds
 * every name even when its value is unknown.
 */
#include "common/models/symbol_model.h"

namespace kw {
namespace {

template <class T>
Value orNull(const std::optional<T>& v) {
  // A present zero stays 0; only an absent value becomes null.
  return v ? Value(*v) : Value();
}

}  // namespace

Value SymbolModel::toJson() const {
  return Value::object({
      {QStringLiteral("symbol"), symbol},
      {QStringLiteral("prefix"), orNull(prefix)},
      {QStringLiteral("suffix"), orNull(suffix)},
      {QStringLiteral("mode"), mode},
      {QStringLiteral("contractLabel"), orNull(contractLabel)},
      {QStringLiteral("isFavorite"), isFavorite},
      {QStringLiteral("priceChangePercent"), orNull(priceChangePercent)},
      {QStringLiteral("highPrice"), orNull(highPrice)},
      {QStringLiteral("lowPrice"), orNull(lowPrice)},
      {QStringLiteral("volume"), orNull(volume)},
      {QStringLiteral("quoteVolume"), orNull(quoteVolume)},
      {QStringLiteral("latestPrice"), orNull(latestPrice)},
  });
}

}  // namespace kw
