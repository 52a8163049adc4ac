#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// The open and save dialogs the package codec shows, with no type filter.
// The editor gives the platform's dialogs; tests give paths.
class BlueprintFileDialogs {
 public:
  virtual ~BlueprintFileDialogs() = default;
  // The chosen file, or nothing when the user cancels.
  virtual QCoro::Task<std::optional<QString>> chooseFileToOpen() = 0;
  virtual QCoro::Task<std::optional<QString>> chooseFileToSave(QString suggestedName) = 0;
};

}  // namespace kw
