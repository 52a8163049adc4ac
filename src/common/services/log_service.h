#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>

namespace kw {

// The runtime log list and the trimming of the log table. init() completes
// without trimming anything until the database is built.
class LogService : public Service {
 public:
  static LogService& to() { return find<LogService>(); }

  virtual QCoro::Task<void> init();
};

}  // namespace kw
