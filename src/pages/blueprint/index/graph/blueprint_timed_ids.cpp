#include "pages/blueprint/index/graph/blueprint_timed_ids.h"

#include "foundation/scheduler.h"

#include <charconv>

namespace kw {

namespace {

void appendDecimal(QString& text, qint64 number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  text.append(QLatin1StringView(digits, end - digits));
}

}  // namespace

QString timedIdText(QStringView prefix, qint64 micros, qsizetype index) {
  QString id;
  id.reserve(prefix.size() + 42);
  id.append(prefix);
  appendDecimal(id, micros);
  if (index >= 0) {
    id.append(u'_');
    appendDecimal(id, index);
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
