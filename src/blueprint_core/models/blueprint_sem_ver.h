#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw {

// Semantic-version texts of documents and runtime bundles. A version that
// cannot be read is never an error: it becomes "0.1.0".
//
// Numbers are kept and compared as digit texts, so a major, minor or patch
// number of any length normalises (leading zeros dropped) and orders exactly.
class BlueprintSemVer {
 public:
  static inline const QString kFallback = QStringLiteral("0.1.0");

  // Null gives "0.1.0"; any other value is taken in its text form, trimmed,
  // and written back in the canonical form, or "0.1.0" when it is no version.
  static QString normalize(const Value& value);
  static bool isValid(const QString& text);
  // -1, 0 or 1; both sides are normalised first. The build part never counts.
  static int compare(const QString& left, const QString& right);
  static bool isNewerThan(const QString& left, const QString& right);
};

}  // namespace kw
