#pragma once

#include "foundation/service_registry.h"

namespace kw {

// In-app notifications; the notification list comes with a later issue.
class AppNotificationService : public Service {
 public:
  AppNotificationService() = default;
};

}  // namespace kw
