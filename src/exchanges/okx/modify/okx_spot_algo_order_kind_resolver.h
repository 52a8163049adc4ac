#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

// What an OKX spot algo order (trigger, conditional or OCO) becomes when it
// is cancelled and placed again with new prices: the order kind it is
// placed as ("TRIGGER", "OCO", "CONDITIONAL"), the raw type its local row
// shows, and whether a price refusal of an amend allows the rebuild.
class OkxSpotAlgoOrderKindResolver {
 public:
  OkxSpotAlgoOrderKindResolver() = delete;

  static QString resolveRebuildOrderKind(const Value& row, double stopLoss, double takeProfit);
  static QString resolveOptimisticRawType(const QString& kind, const Value& row);
  static bool shouldFallbackToReplaceAfterPriceError(const QString& message, const Value& row);

  // The first non-empty of "type", "ordType", "orderType", "algoOrderType",
  // upper-cased.
  static QString resolvePrimaryRawType(const Value& row);
  // A trigger order, or one carrying attached legs ("attachAlgoOrds", or a
  // client id ending in "att").
  static bool looksLikeTriggerMainOrigin(const Value& row, std::optional<QString> originalKind = std::nullopt);
  // The kind the row was placed as, from its plan and type fields; empty
  // when none says.
  static QString resolveOriginalKind(const Value& row);
  // A trailing stop ("move_order_stop"): no rebuild keeps its trail.
  static bool isTrailingStop(const Value& row);
};

}  // namespace kw
