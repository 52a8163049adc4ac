#pragma once

#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_choices.h"
#include "pages/window/standalone_page_host.h"
#include "windowing/models/app_window_entry.h"

#include <QString>

#include <memory>
#include <optional>

namespace kw {

class BlueprintController;
class BlueprintTradeMountEditorController;
class WindowTitleBar;

namespace detail {
class BlueprintTradeMountEditor;
}

// The page of the strategy-mount window: the title bar over the mount
// editor, whose Enter presses "confirm". The editor's controller lives with
// the page, over the blueprint editor's controller (the registry's, for a
// page made from its window entry); the title bar's close and the editor's
// close both close the window.
class BlueprintTradeMountStandalonePage : public StandalonePageHost {
  Q_OBJECT
 public:
  // parentWindowId: the window the mount was asked from, where the save
  // syncs the chart's interval.
  BlueprintTradeMountStandalonePage(BlueprintTradeMountWindowArguments arguments, QString title,
                                    std::optional<QString> parentWindowId, BlueprintController* blueprints,
                                    QWidget* parent = nullptr);
  ~BlueprintTradeMountStandalonePage() override;

  static BlueprintTradeMountStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);

  const BlueprintTradeMountWindowArguments& arguments() const { return arguments_; }
  WindowTitleBar* titleBar() const { return titleBar_; }
  detail::BlueprintTradeMountEditor* editor() const { return editor_; }
  BlueprintTradeMountEditorController* controller() const { return controller_.get(); }

 private:
  BlueprintTradeMountWindowArguments arguments_;
  std::unique_ptr<BlueprintTradeMountEditorController> controller_;
  WindowTitleBar* titleBar_ = nullptr;
  detail::BlueprintTradeMountEditor* editor_ = nullptr;
};

}  // namespace kw
