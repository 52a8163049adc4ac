#pragma once

// What the two files of Bitget's futures TP/SL changes read of a row and
// say of a result.
#include "common/i18n/translation.h"
#include "common/models/order_models.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/value.h"
#include "common/models/order_rows.h"
#include "exchanges/bitget/modify/bitget_futures_tpsl_changes.h"
#include "services/platform/order_modify_port.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>

namespace kw::bitget_tpsl {

inline const QString kBitget = QStringLiteral("Bitget");

inline QString textOf(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))); }
inline QString trimmedText(const Value& row, const char* key) { return textOf(row, key).trimmed(); }
inline QString upperText(const Value& row, const char* key) { return trimmedText(row, key).toUpper(); }
inline double numberOf(const Value& row, const char* key) { return OrderRows::toDouble(row.value(literalKey(key))); }
inline bool positive(double value) { return std::isfinite(value) && value > 0; }
inline QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString priceText(double value) { return num::formatDouble(value); }
inline void put(Value& row, const char* key, Value value) { row.insert(QString::fromLatin1(key), std::move(value)); }

inline QString firstNonEmpty(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = trimmedText(row, key);
    if (!text.isEmpty()) return text;
  }
  return {};
}

inline QString triggerTypeOf(const Value& row) {
  const QString type = firstNonEmpty(row, {"triggerType", "triggerPriceType", "planTriggerType"});
  return type.isEmpty() ? QStringLiteral("fill_price") : type;
}

inline OrderResult failure(const char* key, const QString& platform, const char* code) {
  return OrderResult::fail(tr(QString::fromLatin1(key), {{QStringLiteral("platform"), kBitget}}), platform,
                           QString::fromLatin1(code));
}

inline std::optional<double> legIf(bool wanted, double price) {
  return wanted ? std::optional<double>(price) : std::nullopt;
}

// The registered Bitget futures adapter, kept alive while a change runs;
// none when the adapter registered cannot change TP/SL.
inline std::shared_ptr<BitgetFuturesTpSlChanges> bitgetFuturesAdapter(const OrderModifyPort& port) {
  return std::dynamic_pointer_cast<BitgetFuturesTpSlChanges>(port.adapterOf(QStringLiteral("BITGET"), OrderMarketType::futures));
}

inline QString resultLine(const OrderResult& result) {
  return QStringLiteral(" success=") + flag(result.success) + QStringLiteral(" message=") +
         result.message.value_or(QString()) + QStringLiteral(" requestId=") + result.requestId;
}

// The size a TP/SL order's change names: none for the position's own TP/SL
// ("pos_profit", "pos_loss"), which closes the whole position and takes no
// size; else the positive decimal text, empty for none.
inline QString sizeText(const Value& order, double quantity) {
  const QString planType = trimmedText(order, "planType").toLower();
  if (planType == QLatin1String("pos_profit") || planType == QLatin1String("pos_loss")) return {};
  return positive(quantity) ? num::formatDouble(quantity) : QString();
}

}  // namespace kw::bitget_tpsl
