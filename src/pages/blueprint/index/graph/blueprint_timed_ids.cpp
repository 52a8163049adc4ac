#include "pages/blueprint/index/graph/blueprint_timed_ids.h"

#include "foundation/scheduler.h"

namespace kw {

QString freshTimedId(const std::function<QString(qint64 micros)>& form,
                     const std::function<bool(const QString&)>& isTaken) {
  QString id = form(clock().nowUs());
  for (int retry = 1; isTaken(id); ++retry) {
    id = form(clock().nowUs());
    if (retry > 1) id += u'_' + QString::number(retry - 1);
  }
  return id;
}

}  // namespace kw
