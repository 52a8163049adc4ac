#include "common/services/log_service.h"

namespace kw {

QCoro::Task<void> LogService::init() { co_return; }

}  // namespace kw
