#include "runner/window_chrome.h"

#include "runner/engine_windows.h"

#include <QPalette>
#include <QVariant>

namespace kw {
namespace {

// The constraints a window had before applyChromeFlags fixed its size.
constexpr char kSavedMinimumSize[] = "kwChromeSavedMinimumSize";
constexpr char kSavedMaximumSize[] = "kwChromeSavedMaximumSize";

constexpr Qt::WindowFlags kChromeHints = Qt::FramelessWindowHint | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                         Qt::WindowCloseButtonHint;

void setFixedToCurrentSize(QWidget* window) {
  if (!window->property(kSavedMinimumSize).isValid()) {
    window->setProperty(kSavedMinimumSize, window->minimumSize());
    window->setProperty(kSavedMaximumSize, window->maximumSize());
  }
  window->setFixedSize(window->size());
}

void releaseFixedSize(QWidget* window) {
  const QVariant minimum = window->property(kSavedMinimumSize);
  if (!minimum.isValid()) return;
  window->setMinimumSize(minimum.toSize());
  window->setMaximumSize(window->property(kSavedMaximumSize).toSize());
  window->setProperty(kSavedMinimumSize, QVariant());
  window->setProperty(kSavedMaximumSize, QVariant());
}

}  // namespace

void makeBackgroundClear(QWidget* widget) {
  if (!widget) return;
  widget->setAutoFillBackground(false);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::transparent);
  widget->setPalette(palette);
}

namespace {

void applyChrome(QWidget* window, const ChromeFlags& chrome, bool dialogTypeHint) {
  if (EngineView* view = engineViewOf(window)) makeBackgroundClear(view);
  // Must be set before the native window is (re)created to take effect.
  window->setAttribute(Qt::WA_TranslucentBackground);

  Qt::WindowFlags flags = window->windowFlags() & ~kChromeHints;
  if (dialogTypeHint) flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
  if (chrome.showSystemTitleBar) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    if (!chrome.fixedSize && !chrome.disableMaximizeButton) flags |= Qt::WindowMaximizeButtonHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  if (flags != window->windowFlags()) {
    // Changing the flags re-creates the native window hidden; the content
    // keeps its place and size, and a shown window is shown again.
    const bool wasVisible = window->isVisible();
    const QRect geometry = window->geometry();
    window->setWindowFlags(flags);
    window->setGeometry(geometry);
    if (wasVisible) window->show();
  }

  if (chrome.fixedSize) {
    setFixedToCurrentSize(window);
  } else {
    releaseFixedSize(window);
  }
}

}  // namespace

void applyChromeFlags(QWidget* window, bool fixedSize, bool disableMaximizeButton, bool showSystemTitleBar,
                      bool darkWindowTitleBar) {
  if (!window) return;
  applyChrome(window, ChromeFlags{fixedSize, disableMaximizeButton, showSystemTitleBar, darkWindowTitleBar}, false);
}

void applyWindowChrome(QWidget* window, const WindowChrome& chrome) {
  if (!window) return;
  applyChrome(window, chrome.flags, chrome.dialogTypeHint);
  if (chrome.minimumSize && !chrome.flags.fixedSize) window->setMinimumSize(*chrome.minimumSize);
}

}  // namespace kw
