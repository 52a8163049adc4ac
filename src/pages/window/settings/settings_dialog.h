#pragma once

#include "windowing/models/app_window_open_request.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

struct SettingsDialogOptions {
  int initialTabIndex = 0;
  QString title = QStringLiteral("settings");  // a translation key
};

// The opener of the settings window: one fixed 600 x 500 modal window at a
// time, over the main window.
class SettingsDialog {
 public:
  static inline const QString kSingletonKey = QStringLiteral("settings_window_singleton");
  static inline const QString kTabArgument = QStringLiteral("initialTabIndex");
  static constexpr double kWidth = 600;
  static constexpr double kHeight = 500;

  // Brings the open settings window forward when it shows the same tab;
  // otherwise closes the open ones (each close awaited) and opens a new one.
  // Throws Error with the translated "settings_window_manager_not_registered"
  // when there is no window manager.
  static QCoro::Task<void> openWindow(SettingsDialogOptions options = {});

  // The request openWindow hands to the window manager.
  static AppWindowOpenRequest windowRequest(const SettingsDialogOptions& options);
  // A window's "initialTabIndex" argument read as a decimal; 0 when absent
  // or not a number.
  static int tabIndexOf(const Value& arguments);
};

}  // namespace kw
