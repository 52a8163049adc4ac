/*
 * Folds a window's chrome options into one hash that agrees with the type's defaulted equality.
 */
#include "windowing/models/app_window_chrome_config.h"

namespace kw {

size_t qHash(const AppWindowChromeConfig& chrome, size_t seed) noexcept {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, chrome.fixedSize);
  seed = combine(seed, chrome.disableMaximizeButton);
  seed = combine(seed, chrome.showSystemTitleBar);
  seed = combine(seed, chrome.darkWindowTitleBar);
  seed = combine(seed, chrome.linuxUseDialogTypeHint);
  // Presence is hashed apart from the value, so no colour and transparent black, both 0 in the
  // next step, still differ.
  seed = combine(seed, chrome.titleBarColor.has_value());
  seed = combine(seed, chrome.titleBarColor ? chrome.titleBarColor->rgba64().toArgb32() : 0u);
  return seed;
}

}  // namespace kw
