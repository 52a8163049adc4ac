#include "windowing/services/app_window_manager_service.h"

namespace kw {

AppWindowManagerService::AppWindowManagerService(AppWindowCommandBus& commandBus,
                                                 AppWindowSceneFactory& sceneFactory)
    : commandBus_(&commandBus), sceneFactory_(&sceneFactory) {}

QCoro::Task<void> AppWindowManagerService::closeAllSecondaryWindows() { co_return; }

}  // namespace kw
