#pragma once

#include <QHashFunctions>
#include <QString>

namespace kw {

// The two date patterns of the chart's time labels. The application's date
// formats carry one each; the chart itself does not read them.
struct JovTimeFormat {
  QString primaryPattern;
  QString secondaryPattern;

  bool operator==(const JovTimeFormat&) const = default;
};

inline size_t qHash(const JovTimeFormat& format, size_t seed = 0) noexcept {
  return qHashMulti(seed, format.primaryPattern, format.secondaryPattern);
}

}  // namespace kw
