#pragma once

#include <QString>

// A caller's client order id fitted to the rule of the venue it goes to.
// The id that leaves is the one the order road looks the order up by and
// the one the result names, so it must be the same every time for the same
// caller's id, and two callers' ids must not meet in one.
namespace kw::exchange_shared {

// The ids a venue takes: at most maxLength characters of ASCII letters,
// digits and the punctuation listed.
struct ClientIdRule {
  int maxLength = 0;
  const char* punctuation = "";
};

bool keepsClientIdRule(const QString& id, const ClientIdRule& rule);

// The id unchanged when it keeps the rule; otherwise its characters the
// rule takes (empty when none is: the caller makes an id of its own), when
// they are within the length; else those cut so that a separator ("-",
// else "_", else none) and kClientIdHashLength characters of a hash of the
// whole id follow. The start keeps what callers route by (a strategy's
// prefix); the hash keeps ids apart that share a long start.
QString fitClientId(const QString& id, const ClientIdRule& rule);

inline constexpr int kClientIdHashLength = 10;

}  // namespace kw::exchange_shared
