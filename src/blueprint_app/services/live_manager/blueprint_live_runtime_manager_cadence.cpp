/*
 * Parses candle-interval texts, clamps the resulting length into a mount's execution cadence, and
 * tidies the timeframe text of restored events. Both parsers share one pattern but treat a
 * mismatch differently: the length falls back to one minute, the text is kept in lower case.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_cadence.h"

#include <QRegularExpression>

#include <algorithm>

namespace kw {

namespace {

const QRegularExpression& intervalPattern() {
  // The unit class is case-sensitive: "1M" and "1m" both match as different units, while "1H" does
  // not match at all.
  static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\s*([smhdwM])$"));
  return pattern;
}

qint64 unitMs(QChar unit) {
  switch (unit.unicode()) {
    case u's': return 1'000;
    case u'm': return 60'000;
    case u'h': return 3'600'000;
    case u'd': return 86'400'000;
    case u'w': return 604'800'000;
    default: return 2'592'000'000;  // "M": thirty days
  }
}

}  // namespace

qint64 BlueprintLiveRuntimeManagerCadence::intervalToMilliseconds(const QString& interval) {
  const QRegularExpressionMatch match = intervalPattern().match(interval.trimmed());
  if (!match.hasMatch()) return 60'000;
  bool ok = false;
  qint64 count = match.captured(1).toLongLong(&ok);
  // A digit run too long for qint64 fails to convert and counts as 1.
  if (!ok) count = 1;
  return std::max<qint64>(count, 1) * unitMs(match.captured(2).front());
}

qint64 BlueprintLiveRuntimeManagerCadence::executionCadenceMs(bool live, const QString& interval) {
  const qint64 ms = intervalToMilliseconds(interval);
  // "15m" is 900'000 ms, so it gives 15'000 live and 60'000 on paper.
  return live ? std::clamp(ms, kLiveMinMs, kLiveMaxMs) : std::clamp(ms, kPaperMinMs, kPaperMaxMs);
}

QString BlueprintLiveRuntimeManagerCadence::normalizeEventTimeframeForRestore(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("1m");
  const QRegularExpressionMatch match = intervalPattern().match(trimmed);
  if (!match.hasMatch()) return trimmed.toLower();
  const QString unit = match.captured(2);
  return match.captured(1) + (unit == QLatin1String("M") ? unit : unit.toLower());
}

}  // namespace kw
