#pragma once

#include "common/i18n/translation.h"
#include "common/models/order_models.h"
#include "foundation/literal_key.h"
#include "foundation/value.h"
#include "common/models/order_rows.h"

#include <QString>

#include <cmath>
#include <utility>

// The small readers and writers of rows the Bybit modify paths share.
namespace kw::bybit_modify {

inline QString trimmedText(const Value& row, const char* key) {
  return OrderRows::text(row.value(literalKey(key))).trimmed();
}

inline void put(Value& row, const char* key, Value value) { row.insert(literalKey(key), std::move(value)); }

inline QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

inline bool isPositive(double value) { return std::isfinite(value) && value > 0; }

inline bool isStopKind(OrderTypeKind kind) {
  return kind == OrderTypeKind::limitStopLoss || kind == OrderTypeKind::marketStopLoss;
}

inline bool requiresPrice(OrderTypeKind kind) {
  return kind == OrderTypeKind::limit || kind == OrderTypeKind::limitStopLoss;
}

inline OrderResult refusal(const char* key, const QString& platform, const char* code) {
  return OrderResult::fail(tr(QString::fromLatin1(key)), platform, QString::fromLatin1(code));
}

}  // namespace kw::bybit_modify
