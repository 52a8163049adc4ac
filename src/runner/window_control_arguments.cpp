/*
 * Turns the loosely typed arguments of a window call into typed values. Malformed input is never
 * reported as an error: it becomes an absent optional, or the default of a flag. View ids and
 * sizes share one number reader, with sizes adding a narrower range, and the flags all share one
 * boolean reader. No state is kept, so the readers can run in any order.
 */
#include "runner/window_control_arguments.h"

#include <QWidget>

#include <cmath>

namespace kw {

std::optional<qint64> readViewIdArgument(const Value& arguments, const QString& key) {
  if (!arguments.isMap()) return std::nullopt;
  const Value value = arguments.value(key);
  if (value.isInt()) return value.toInt();
  if (value.isReal()) {
    // Truncation goes towards zero: 7.9 reads as 7 and -0.5 as 0.
    const double truncated = std::trunc(value.toDouble());
    // Converting a value outside the range (or NaN) would be undefined.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The upper bound is exclusive because 2^63 is one past the largest qint64, while -2^63 itself
    // fits and passes.
    if (!std::isfinite(truncated) || truncated < -kLimit || truncated >= kLimit) return std::nullopt;
    return static_cast<qint64>(truncated);
  }
  return std::nullopt;
}

bool flagArgumentDefault(const QString& key) { return key == QLatin1String("showSystemTitleBar"); }

bool readFlagArgument(const Value& arguments, const QString& key) {
  const Value value = arguments.isMap() ? arguments.value(key) : Value();
  return value.isBool() ? value.toBool() : flagArgumentDefault(key);
}

ChromeFlags readChromeFlags(const Value& arguments) {
  // The values are matched to the fields by position, and all are booleans, so a swapped pair
  // would still compile. Keep this order equal to that of the struct.
  return ChromeFlags{
      readFlagArgument(arguments, QStringLiteral("fixedSize")),
      readFlagArgument(arguments, QStringLiteral("disableMaximizeButton")),
      readFlagArgument(arguments, QStringLiteral("showSystemTitleBar")),
      readFlagArgument(arguments, QStringLiteral("darkWindowTitleBar")),
  };
}

namespace {

std::optional<int> readDimension(const Value& arguments, const QString& key) {
  const std::optional<qint64> value = readViewIdArgument(arguments, key);
  // The range is checked on the 64-bit value, before the cast could cut it down. Zero is accepted.
  if (!value || *value < 0 || *value > QWIDGETSIZE_MAX) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<QSize> readSize(const Value& arguments, const QString& widthKey, const QString& heightKey) {
  const std::optional<int> width = readDimension(arguments, widthKey);
  const std::optional<int> height = readDimension(arguments, heightKey);
  if (!width || !height) return std::nullopt;
  return QSize(*width, *height);
}

}  // namespace

WindowChrome readWindowChrome(const Value& arguments) {
  return WindowChrome{
      readChromeFlags(arguments),
      readFlagArgument(arguments, QStringLiteral("linuxUseDialogTypeHint")),
      readSize(arguments, QStringLiteral("preferredWidth"), QStringLiteral("preferredHeight")),
      readSize(arguments, QStringLiteral("minWidth"), QStringLiteral("minHeight")),
  };
}

std::optional<Qt::Edges> readEdgesArgument(const Value& arguments) {
  const Value value = arguments.isMap() ? arguments.value(QStringLiteral("edges")) : Value();
  if (!value.isInt()) return std::nullopt;
  const qint64 mask = value.toInt();
  constexpr qint64 kAllEdges = Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge;
  // Unknown bits refuse the whole mask instead of being dropped, which also keeps the cast below
  // lossless. Top and left give 1 | 2 = 3 and pass; 16 has a bit outside the four edges and is
  // refused.
  if (mask <= 0 || (mask & ~kAllEdges) != 0) return std::nullopt;
  const Qt::Edges edges = Qt::Edges::fromInt(static_cast<int>(mask));
  // Opposite edges together describe no drag.
  if (edges.testFlag(Qt::TopEdge) && edges.testFlag(Qt::BottomEdge)) return std::nullopt;
  if (edges.testFlag(Qt::LeftEdge) && edges.testFlag(Qt::RightEdge)) return std::nullopt;
  return edges;
}

}  // namespace kw
