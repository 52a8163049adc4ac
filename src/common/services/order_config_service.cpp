#include "common/services/order_config_service.h"

namespace kw {

QCoro::Task<void> OrderConfigService::init() { co_return; }

}  // namespace kw
