#pragma once

#include "foundation/value.h"

#include <QString>
#include <QStringList>

namespace kw {

// How an exchange's answer map to a cancel, a take-profit/stop-loss change or
// an amend is read. One rule for all of them, so an error map never passes
// as a success on one road and fails on another.
class OrderAnswer {
 public:
  // "success" true (a boolean, "true" or 1) decides when present, and any
  // other value fails. Without it the answer succeeds only as a non-empty
  // map whose "code" is absent or 0 and which carries no error message
  // ("msg", "message", "error", "errorMessage", "err_msg", "err-msg") without an order
  // id beside it.
  static bool succeeded(const Value& answer);
  // The first present of "orderId", "algoId", "result"."orderId",
  // "result"."algoId", "id" as text; "" for none.
  static QString requestIdOf(const Value& answer);
  // The answer's "message" (else "msg") as text; "" for none.
  static QString messageOf(const Value& answer);
  // A cancel whose outcome was unknown, settled by a query of the order
  // ("cancelSettled"): the lists refresh whatever it says, since the order
  // may have left them.
  static bool settledByQuery(const Value& answer);
  // The first non-blank of the keys, as trimmed text, in the answer itself,
  // then its "result" map, then its "data" (a map, or a list's first map);
  // the trimmed fallback for none.
  static QString fieldOf(const Value& answer, const QStringList& keys, const QString& fallback = {});
};

}  // namespace kw
