#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>

namespace kw {

// The order settings (margin mode, leverage) read from the database. init()
// completes without reading anything until the database is built.
class OrderConfigService : public Service {
 public:
  static OrderConfigService& to() { return find<OrderConfigService>(); }

  virtual QCoro::Task<void> init();
};

}  // namespace kw
