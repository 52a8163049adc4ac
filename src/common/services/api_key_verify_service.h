#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>

namespace kw {

// Verification of the current account's API key. Comes with the account
// issue; the watcher reports that it is not available.
class ApiKeyVerifyService : public Service {
 public:
  static ApiKeyVerifyService& to() { return find<ApiKeyVerifyService>(); }

  virtual QCoro::Task<void> startStatusWatcher();
};

}  // namespace kw
