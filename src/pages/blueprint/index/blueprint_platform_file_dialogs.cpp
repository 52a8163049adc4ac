#include "pages/blueprint/index/blueprint_platform_file_dialogs.h"

namespace kw {

QCoro::Task<std::optional<QString>> BlueprintPlatformFileDialogs::chooseFileToOpen() { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> BlueprintPlatformFileDialogs::chooseFileToSave(QString) { co_return std::nullopt; }

}  // namespace kw
