#pragma once

#include <QHashFunctions>
#include <QString>

#include <functional>

namespace kw {

// A group of shortcuts that a host activates together. Scopes are the same
// scope when their ids match; the higher priority wins a shared combination.
struct ShortcutScope {
  QString id;
  QString label;
  int priority = 0;

  // The default scope of every window: "global", "全局", priority 0.
  static ShortcutScope global();

  bool operator==(const ShortcutScope& other) const { return id == other.id; }
};

inline size_t qHash(const ShortcutScope& scope, size_t seed = 0) noexcept { return qHash(scope.id, seed); }

}  // namespace kw

template <>
struct std::hash<kw::ShortcutScope> {
  size_t operator()(const kw::ShortcutScope& scope) const noexcept { return qHash(scope.id); }
};
