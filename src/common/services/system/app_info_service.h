#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>

namespace kw {

// The application's name, version and build number. Reading them from the
// platform comes with the application services; init() reads nothing yet.
class AppInfoService : public Service {
 public:
  static AppInfoService& to() { return find<AppInfoService>(); }

  virtual QCoro::Task<AppInfoService*> init();
};

}  // namespace kw
