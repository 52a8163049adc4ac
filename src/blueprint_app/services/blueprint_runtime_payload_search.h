#pragma once
// Key search in exchange-shaped payloads: keys compared trimmed and
// lower-cased, a key of an outer level winning over nested ones, at most
// six levels deep (depth 0 to 5).
#include "foundation/value.h"

#include <QSet>
#include <QString>

namespace kw {

class BlueprintRuntimePayloadSearch {
 public:
  // `keys` are lower-case. The trimmed text of the first matching key that
  // is not empty; the empty text when none.
  static QString findFirstText(const Value& value, const QSet<QString>& keys, int depth = 0);
  // The first matching value greater than 0 (numbers as they are, other
  // values parsed from their text); 0 when none.
  static double findFirstDouble(const Value& value, const QSet<QString>& keys, int depth = 0);
  // Numbers truncated, anything else parsed from its text; 0 when that fails.
  static qint64 toInt(const Value& value);
  // Numbers as they are, anything else parsed from its trimmed text; 0 when
  // that fails.
  static double toDouble(const Value& value);
  // The text of a value; none gives the empty text.
  static QString text(const Value& value);
};

}  // namespace kw
