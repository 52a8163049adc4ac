#pragma once

#include "kit/widgets/kit_widget.h"

#include <QString>

#include <functional>

namespace kw {

class SettingsContent;
class WindowTitleBar;

// Fills a settings window: its background, and, when the window is at least
// 320 x 180, the title bar over the settings content.
class SettingsFrame : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kMinWidth = 320;
  static constexpr int kMinHeight = 180;

  SettingsFrame(const QString& title, int initialTabIndex, std::function<void()> closeAction,
                QWidget* parent = nullptr);

  WindowTitleBar* titleBar() const { return titleBar_; }
  SettingsContent* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  WindowTitleBar* titleBar_ = nullptr;
  SettingsContent* content_ = nullptr;
};

// The page of a settings window, given the window's title: the frame on the
// tab the window was opened with, closing the window through the window
// manager.
class SettingsStandalonePage : public KitWidget {
  Q_OBJECT
 public:
  explicit SettingsStandalonePage(const QString& title, QWidget* parent = nullptr);

  SettingsFrame* frame() const { return frame_; }

 private:
  SettingsFrame* frame_ = nullptr;
};

}  // namespace kw
