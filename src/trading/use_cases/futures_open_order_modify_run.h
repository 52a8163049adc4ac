#pragma once

// The working values of one inline edit of a futures open order, shared by
// the use case's routes and its protective legs kept as separate algo orders.
#include "common/models/order_models.h"
#include "foundation/value.h"
#include "common/models/order_rows.h"
#include "trading/use_cases/futures_open_order_modify_support.h"
#include "trading/use_cases/futures_open_order_modify_use_case.h"

#include <QString>

#include <cmath>
#include <optional>

namespace kw {
namespace open_order_modify {

inline const QLatin1String kGroupPrefix("jv_otsl_");

inline QString text(const Value& row, const char* name) { return OrderRows::text(row.value(QLatin1String(name))); }
inline QString trimmed(const Value& row, const char* name) { return text(row, name).trimmed(); }
inline double number(const Value& row, const char* name) {
  const double value = FuturesOpenOrderModifySupport::toDouble(row.value(QLatin1String(name)));
  return std::isfinite(value) ? value : 0.0;
}
inline bool flag(const Value& row, const char* name) { return OrderRows::isTrueFlag(row.value(QLatin1String(name))); }
inline bool isProtective(const Value& row) { return flag(row, "reduceOnly") || flag(row, "closePosition"); }
inline bool positive(double value) { return std::isfinite(value) && value > 0; }

inline QString suffixOf(bool isTp) { return isTp ? QStringLiteral("_tp") : QStringLiteral("_sl"); }

inline ValueList legsOf(const Value& row) {
  ValueList out;
  const Value grouped = row.value(QStringLiteral("groupedOrders"));
  if (!grouped.isList()) return out;
  for (const Value& entry : grouped.asList()) {
    if (entry.isMap()) out.push_back(entry.shallowCopy());
  }
  return out;
}

inline QString numberText(double value) { return QString::number(value, 'g', 12); }
inline QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace open_order_modify

// The working values of one edit, read once from the source row, and what
// it has done so far.
struct FuturesOpenOrderModifyUseCase::Run {
  FuturesOpenOrderModifyIntent intent;
  Value source;
  QString accountKey;
  QString symbol;
  QString platform;
  QString platformKey;
  QString type;
  QString side;
  QString positionSide;
  QString timeInForce;
  bool reduceOnly = false;
  QString productType;
  double oldPrice = 0;
  double triggerPrice = 0;
  double quantity = 0;
  bool conditional = false;
  OrderTypeKind kind = OrderTypeKind::limit;
  bool hasTrigger = false;
  bool hasLimitPrice = false;
  double referencePrice = 0;
  double newPrice = 0;
  double newTp = 0;
  double newSl = 0;
  bool priceChanged = false;
  bool tpChanged = false;
  bool slChanged = false;
  bool tpWanted = false;
  bool slWanted = false;
  QString groupKey;
  bool defer = false;
  QString algoType;
  OrderRequest replacement;
  bool htxContracts = false;

  bool isBinance() const { return platformKey == QLatin1String("BINANCE"); }
  bool isPlatform(const char* key) const { return platformKey == QLatin1String(key); }
  double newValue(bool isTp) const { return isTp ? newTp : newSl; }
  bool wanted(bool isTp) const { return isTp ? tpWanted : slWanted; }
  bool changed(bool isTp) const { return isTp ? tpChanged : slChanged; }

  // The protective leg of that kind. Over the source row's legs for a
  // resubmit; over the shown row's legs and then the live list for a leg
  // replacement.
  std::optional<Value> resolveSeparateAlgoLegOrder(bool isTp, bool live) const;
  // The leg's own "jv_otsl_" id of that kind, else the group's.
  QString resolveSeparateAlgoLegClientAlgoId(bool isTp, const std::optional<Value>& leg) const;
  // The new protective leg; a trigger that would fire at once is the
  // failure (kw::Error).
  OrderRequest buildSeparateAlgoLegOrder(bool isTp, double trigger, const std::optional<Value>& leg,
                                         const QString& clientAlgoId, bool groupRebuild) const;
};

}  // namespace kw
