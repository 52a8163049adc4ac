#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>

namespace kw {

// The local database. Opening it, the schema and its worker thread come
// with the database issue; init() completes without opening anything.
class DatabaseService : public Service {
 public:
  static DatabaseService& to() { return find<DatabaseService>(); }

  virtual QCoro::Task<void> init();
};

}  // namespace kw
