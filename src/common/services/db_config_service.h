#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>

namespace kw {

// The key-value configuration stored in the database. init() completes
// without reading anything until the database is built.
class DbConfigService : public Service {
 public:
  static DbConfigService& to() { return find<DbConfigService>(); }

  virtual QCoro::Task<void> init();
};

}  // namespace kw
