#pragma once

#include <QColor>
#include <QHashFunctions>

#include <optional>

namespace kw {

// The native chrome options of a window.
struct AppWindowChromeConfig {
  // The window cannot be resized; its preferred size is also its minimum.
  bool fixedSize = false;
  bool disableMaximizeButton = false;
  // The native title bar; without it the window draws its own.
  bool showSystemTitleBar = true;
  // Every window of the system leaves this false.
  bool darkWindowTitleBar = false;
  bool linuxUseDialogTypeHint = false;
  // Carried into the window's theme as its chrome-theme extension.
  std::optional<QColor> titleBarColor;

  bool operator==(const AppWindowChromeConfig&) const = default;

  // The main window's chrome: every flag off, no colour.
  static AppWindowChromeConfig mainWindow() {
    AppWindowChromeConfig chrome;
    chrome.showSystemTitleBar = false;
    return chrome;
  }
  // A fixed-size dialog that draws its own title bar in that colour.
  static AppWindowChromeConfig fixedDialog(QColor titleBarColor) {
    AppWindowChromeConfig chrome;
    chrome.fixedSize = true;
    chrome.disableMaximizeButton = true;
    chrome.showSystemTitleBar = false;
    chrome.titleBarColor = titleBarColor;
    return chrome;
  }
};

// Combines every field in declaration order.
size_t qHash(const AppWindowChromeConfig& chrome, size_t seed = 0) noexcept;

}  // namespace kw
