#include "pages/blueprint/index/graph/blueprint_timed_ids.h"

#include "foundation/scheduler.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace kw {

namespace {

struct Decimal {
  char digits[24];
  qsizetype size = 0;
  explicit Decimal(qint64 number) : size(std::to_chars(digits, digits + sizeof digits, number).ptr - digits) {}
  QChar* writeTo(QChar* out) const {
    return std::transform(digits, digits + size, out, [](char c) { return QLatin1Char(c); });
  }
};

}  // namespace

QString timedIdText(QStringView prefix, qint64 micros, qsizetype index) {
  // Sized exactly: the id is kept in the document for as long as the node.
  const Decimal stamp(micros);
  const std::optional<Decimal> counter = index >= 0 ? std::optional<Decimal>(index) : std::nullopt;
  QString id(prefix.size() + stamp.size + (counter ? 1 + counter->size : 0), Qt::Uninitialized);
  QChar* out = stamp.writeTo(std::copy(prefix.begin(), prefix.end(), id.data()));
  if (counter) {
    *out++ = u'_';
    counter->writeTo(out);
  }
  return id;
}

QString freshTimedId(QStringView prefix, qsizetype index, const std::function<bool(const QString&)>& isTaken) {
  QString id = timedIdText(prefix, clock().nowUs(), index);
  for (int retry = 1; isTaken(id); ++retry) {
    id = timedIdText(prefix, clock().nowUs(), index);
    if (retry > 1) id += u'_' + QString::number(retry - 1);
  }
  return id;
}

}  // namespace kw
