#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw {

// The identity key of an exchange account: "<platform>:id:<id>", "id:<id>"
// (no platform, and the legacy form of every key with an id) or
// "<platform>::<name>" (no id). Both forms are recognised when comparing.
class AccountKeyUtils {
 public:
  // The current key of an account record ("id", "platform", "name" or the
  // older "account"); "" for an absent or empty record.
  static QString resolve(const Value& account);
  // The legacy key: never a platform in front of an id.
  static QString legacy(const Value& account);
  static bool keysReferToSameAccount(const QString& leftKey, const QString& rightKey, const QString& leftPlatformHint,
                                     const QString& rightPlatformHint = {});
  // A text that two keys referring to the same account always share (the
  // id, else the name, else the key itself): candidates looked up by it
  // still go through keysReferToSameAccount.
  static QString matchBucket(const QString& key);
  static bool matchesAccount(const Value& account, const QString& key, const QString& platformHint = {});
};

}  // namespace kw
