#pragma once

#include "windowing/models/app_window_open_request.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kw {

// Opens the project parameter window: a modal child of the window it is
// opened from, one per active blueprint.
class BlueprintProjectParameterDialog {
 public:
  static constexpr double kWidth = 680;
  static constexpr double kHeight = 560;
  static inline const QString kSingletonPrefix = QStringLiteral("blueprint_project_parameter_");

  // From the window that holds context (none outside a window scene).
  static QCoro::Task<void> show(QWidget* context);
  // Throws when no window manager is registered; completes when the window
  // is open or, already open for the active blueprint, brought forward.
  static QCoro::Task<void> openWindow(std::optional<QString> parentWindowId);
  // The request for the current active blueprint.
  static AppWindowOpenRequest windowRequest(const std::optional<QString>& parentWindowId);
};

}  // namespace kw
