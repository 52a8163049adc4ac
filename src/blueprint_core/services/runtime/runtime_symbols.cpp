#include "blueprint_core/services/runtime/runtime_symbols.h"

#include "foundation/value.h"

#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kw::runtime {
namespace {

const QString kDefaultTimeframe = QStringLiteral("1m");

// Milliseconds of a unit letter as normalised ("M" a 30-day month).
std::optional<qint64> unitMilliseconds(QChar unit) {
  switch (unit.unicode()) {
    case u's': return 1000;
    case u'm': return 60000;
    case u'h': return 3600000;
    case u'd': return 86400000;
    case u'w': return 604800000;
    case u'M': return 2592000000LL;
    default: return std::nullopt;
  }
}

struct Timeframe {
  qint64 count = 1;
  QChar unit = u'm';
};

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
bool isAsciiLetter(QChar c) {
  return (c.unicode() >= u'a' && c.unicode() <= u'z') || (c.unicode() >= u'A' && c.unicode() <= u'Z');
}

// The count and unit of a usable timeframe; 1m for everything else.
Timeframe parseTimeframe(const QString& raw) {
  const QString text = raw.trimmed();
  qsizetype digits = 0;
  while (digits < text.size() && isAsciiDigit(text[digits])) ++digits;
  if (digits == 0 || text.isEmpty()) return {};
  qsizetype letter = digits;
  while (letter < text.size() && text[letter].isSpace()) ++letter;
  if (letter != text.size() - 1 || !isAsciiLetter(text[letter])) return {};
  bool fits = false;
  qint64 count = QStringView(text).left(digits).toLongLong(&fits);
  if (!fits) count = 1;
  const QChar unit = text[letter] == u'M' ? QChar(u'M') : text[letter].toLower();
  const std::optional<qint64> ms = unitMilliseconds(unit);
  if (!ms) return {};
  // No duration of zero or beyond 64 bits: bar buckets divide by it.
  if (count <= 0 || count > std::numeric_limits<qint64>::max() / *ms) return {};
  return {count, unit};
}

// The last few answers of a pure function of a text, by the texts asked:
// a step asks for the same few symbols and timeframes many times, and each
// answer is worked out once. Empty texts are not kept (a null text and an
// empty one compare equal but need not give the same answer).
template <typename Answer>
class RecentAnswers {
 public:
  template <typename Compute>
  Answer of(const QString& text, Compute compute) {
    if (text.isEmpty()) return compute(text);
    for (auto& [asked, answer] : kept_) {
      if (!QStringEqual{}(asked, text)) continue;
      // Kept in the block asked last: an asker mostly hands the same text
      // again, then told by its block alone.
      if (asked.constData() != text.constData()) asked = text;
      return answer;
    }
    if (kept_.size() >= kKept) kept_.erase(kept_.begin());
    return kept_.emplace_back(text, compute(text)).second;
  }

 private:
  static constexpr size_t kKept = 8;
  std::vector<std::pair<QString, Answer>> kept_;
};

QString normalizedSymbol(const QString& symbol) {
  QString out = symbol.trimmed();
  if (out.isEmpty()) return out;
  out = out.toUpper();
  out.remove(u'-');
  if (out.endsWith(QStringLiteral("SWAP"))) out.chop(4);
  return out;
}

QString normalizedTimeframe(const QString& timeframe) {
  const Timeframe parsed = parseTimeframe(timeframe);
  if (parsed.count == 1 && parsed.unit == u'm') return kDefaultTimeframe;
  return QString::number(parsed.count) + parsed.unit;
}

qint64 timeframeMilliseconds(const QString& timeframe) {
  const Timeframe parsed = parseTimeframe(timeframe);
  return parsed.count * *unitMilliseconds(parsed.unit);
}

}  // namespace

QString normalizeSymbol(const QString& symbol) {
  thread_local RecentAnswers<QString> answers;
  return answers.of(symbol, normalizedSymbol);
}

QString normalizeEventTimeframe(const QString& timeframe) {
  thread_local RecentAnswers<QString> answers;
  return answers.of(timeframe, normalizedTimeframe);
}

qint64 intervalToMilliseconds(const QString& timeframe) {
  thread_local RecentAnswers<qint64> answers;
  return answers.of(timeframe, timeframeMilliseconds);
}

}  // namespace kw::runtime
