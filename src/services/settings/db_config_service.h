#pragma once

#include "foundation/service_registry.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace kw {

// Applies the key-value configuration stored in the database to the
// settings service at start-up: market mode, data source and the chart
// symbol lists. The settings file is not written.
class DbConfigService : public Service {
 public:
  static DbConfigService& to() { return find<DbConfigService>(); }

  virtual QCoro::Task<void> init();

  // The stored lists are JSON written with single quotes. Anything that does
  // not parse gives an empty list.
  static QStringList parseStringList(const QString& text);
  // Maps with exactly "symbol" and "mode", both non-empty.
  static ValueList parseMapList(const QString& text);

 private:
  QCoro::Task<void> loadAccountCache();
};

}  // namespace kw
