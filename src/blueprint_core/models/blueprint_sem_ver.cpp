#include "blueprint_core/models/blueprint_sem_ver.h"

#include "blueprint_core/models/blueprint_json_fields.h"
#include "foundation/number_format.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace kw {
namespace {

struct SemVerParts {
  QString major;  // digit texts without leading zeros
  QString minor;
  QString patch;
  QString prerelease;  // empty when absent
  QString build;
};

const QRegularExpression& semverPattern() {
  // One compiled pattern per thread: documents are also read on the backtest
  // worker. [0-9] rather than \d, which would also take non-ASCII digits.
  thread_local const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral(R"(v?([0-9]+)\.([0-9]+)\.([0-9]+)(?:-([0-9A-Za-z.-]+))?(?:\+([0-9A-Za-z.-]+))?)")));
  return pattern;
}

QString stripLeadingZeros(const QString& digits) {
  qsizetype i = 0;
  while (i + 1 < digits.size() && digits.at(i) == u'0') ++i;
  return digits.mid(i);
}

std::optional<SemVerParts> match(const QString& trimmed) {
  const QRegularExpressionMatch m = semverPattern().match(trimmed);
  if (!m.hasMatch()) return std::nullopt;
  return SemVerParts{stripLeadingZeros(m.captured(1)), stripLeadingZeros(m.captured(2)),
                     stripLeadingZeros(m.captured(3)), m.captured(4), m.captured(5)};
}

QString write(const SemVerParts& p) {
  QString out = p.major + u'.' + p.minor + u'.' + p.patch;
  if (!p.prerelease.isEmpty()) out += u'-' + p.prerelease;
  if (!p.build.isEmpty()) out += u'+' + p.build;
  return out;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Digit texts without leading zeros: the longer is larger, else by digits.
int compareDigits(const QString& a, const QString& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return sign(a.compare(b));
}

int comparePrerelease(const QString& left, const QString& right) {
  if (left == right) return 0;
  if (left.isEmpty()) return 1;
  if (right.isEmpty()) return -1;
  const QStringList l = left.split(u'.');
  const QStringList r = right.split(u'.');
  const qsizetype count = std::max(l.size(), r.size());
  for (qsizetype i = 0; i < count; ++i) {
    if (i >= l.size()) return -1;
    if (i >= r.size()) return 1;
    // An empty identifier parses as no number.
    const std::optional<qint64> ln = num::tryParseInt(l.at(i));
    const std::optional<qint64> rn = num::tryParseInt(r.at(i));
    if (ln && rn) {
      if (*ln != *rn) return *ln < *rn ? -1 : 1;
      continue;
    }
    if (ln) return -1;
    if (rn) return 1;
    const int c = sign(l.at(i).compare(r.at(i)));
    if (c != 0) return c;
  }
  return 0;
}

SemVerParts parseNormalized(const QString& text) {
  // Normalised texts always match; the fallback keeps this total.
  const std::optional<SemVerParts> parts = match(BlueprintSemVer::normalize(text));
  return parts ? *parts : *match(BlueprintSemVer::kFallback);
}

}  // namespace

QString BlueprintSemVer::normalize(const Value& value) {
  if (value.isNull()) return kFallback;
  const std::optional<SemVerParts> parts = match(bpjson::textOf(value).trimmed());
  return parts ? write(*parts) : kFallback;
}

bool BlueprintSemVer::isValid(const QString& text) { return match(text.trimmed()).has_value(); }

int BlueprintSemVer::compare(const QString& left, const QString& right) {
  const SemVerParts l = parseNormalized(left);
  const SemVerParts r = parseNormalized(right);
  if (const int c = compareDigits(l.major, r.major)) return c;
  if (const int c = compareDigits(l.minor, r.minor)) return c;
  if (const int c = compareDigits(l.patch, r.patch)) return c;
  return comparePrerelease(l.prerelease, r.prerelease);
}

bool BlueprintSemVer::isNewerThan(const QString& left, const QString& right) { return compare(left, right) == 1; }

}  // namespace kw
