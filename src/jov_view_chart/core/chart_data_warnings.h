#pragma once

#include <QString>
#include <QStringView>

namespace kw {

// Painting never reports errors, but bad candle data (prices or volumes that
// are not finite) is worth one line: printed once per topic and data
// signature, however often the frame is painted. The memory is bounded.
class ChartDataWarnings {
 public:
  static constexpr int kRemembered = 64;

  // Prints the line unless it was printed for this topic and signature;
  // answers whether it printed.
  static bool warnOnce(QStringView topic, size_t signature, const QString& line);
  // Forgets every printed key, so a test starts clean.
  static void forget();
};

}  // namespace kw
