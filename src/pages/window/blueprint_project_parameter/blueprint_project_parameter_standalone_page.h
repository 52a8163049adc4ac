#pragma once

#include "pages/window/standalone_page_host.h"
#include "windowing/models/app_window_entry.h"

namespace kw {

class ProjectParameterPicker;
class TextWidget;
class WindowBody;
class WindowTitleBar;

// The page of the project parameter window: its title bar over the body
// with the picker, or the line "no available blueprints" while the editor's
// property panel is not there.
class BlueprintProjectParameterStandalonePage : public StandalonePageHost {
  Q_OBJECT
 public:
  explicit BlueprintProjectParameterStandalonePage(QString title, QWidget* parent = nullptr);

  static BlueprintProjectParameterStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);

  WindowTitleBar* titleBar() const { return titleBar_; }
  WindowBody* body() const { return body_; }
  // Null without a property panel.
  ProjectParameterPicker* picker() const { return picker_; }
  // Null with a property panel.
  TextWidget* emptyNotice() const { return empty_; }

 private:
  WindowTitleBar* titleBar_ = nullptr;
  WindowBody* body_ = nullptr;
  ProjectParameterPicker* picker_ = nullptr;
  TextWidget* empty_ = nullptr;
};

}  // namespace kw
