#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kw {

// Re-verifies the current account's API key and permissions every minute
// and writes what it finds into the account's verification fields, in the
// database and in the account cache. A key that lost a permission gets a
// message and status 0; any other problem only gets the message; a check
// that fails records only its time.
class ApiKeyVerifyService : public Service {
 public:
  static ApiKeyVerifyService& to() { return find<ApiKeyVerifyService>(); }

  static constexpr qint64 kIntervalMs = 60'000;

  ~ApiKeyVerifyService() override;
  void onClose() override;

  // Replaces the periodic check, then runs one check and waits for it.
  virtual QCoro::Task<void> startStatusWatcher();
  // One check of the current account. Answers at once while another runs;
  // only a failure to read the current account reaches the caller.
  virtual QCoro::Task<void> checkCurrentAccount();

  bool checking() const { return busy_; }

  // Whether a check's message says a right is missing rather than that the
  // exchange could not be reached; the login precheck reads it the same way.
  static bool isPermissionMessage(const QString& message);

 private:

  TimerHandle timer_;
  bool busy_ = false;
  // Ends with the service: a check still running after it stops at its
  // next wait.
  Lifetime lifetime_;
};

}  // namespace kw
