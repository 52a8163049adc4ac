#include "common/services/database_service.h"

namespace kw {

QCoro::Task<void> DatabaseService::init() { co_return; }

}  // namespace kw
