#pragma once

#include "blueprint_core/services/blueprint_file_dialogs.h"

namespace kw {

// The desktop's open and save dialogs for blueprint packages, shown over
// the active window.
class BlueprintPlatformFileDialogs final : public BlueprintFileDialogs {
 public:
  QCoro::Task<std::optional<QString>> chooseFileToOpen() override;
  QCoro::Task<std::optional<QString>> chooseFileToSave(QString suggestedName) override;
};

}  // namespace kw
