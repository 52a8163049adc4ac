#include "common/services/db_config_service.h"

namespace kw {

QCoro::Task<void> DbConfigService::init() { co_return; }

}  // namespace kw
