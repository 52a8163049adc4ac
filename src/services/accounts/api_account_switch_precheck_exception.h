#pragma once

#include "foundation/errors.h"

#include <QString>

namespace kw {

// The caller's precheck refused an account switch; nothing was written. Its
// message is meant for the user as it stands.
class ApiAccountSwitchPrecheckException : public Error {
 public:
  explicit ApiAccountSwitchPrecheckException(const QString& message) : Error(message), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

}  // namespace kw
