#include "common/services/system/app_info_service.h"

namespace kw {

QCoro::Task<AppInfoService*> AppInfoService::init() { co_return this; }

}  // namespace kw
