#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_standalone_page.h"

#include "foundation/service_registry.h"
#include "kit/components/window_bar.h"
#include "kit/components/window_body.h"
#include "kit/widgets/dialogs/default_dialog_action_scope.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor_controller.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QLayout>

namespace kw {

BlueprintTradeMountStandalonePage* BlueprintTradeMountStandalonePage::fromEntry(const AppWindowEntry& entry,
                                                                                QWidget* parent) {
  return new BlueprintTradeMountStandalonePage(BlueprintTradeMountWindowArguments::fromValue(entry.arguments()),
                                               entry.title(), entry.parentWindowId(),
                                               tryFind<BlueprintController>(), parent);
}

BlueprintTradeMountStandalonePage::BlueprintTradeMountStandalonePage(BlueprintTradeMountWindowArguments arguments,
                                                                     QString title,
                                                                     std::optional<QString> parentWindowId,
                                                                     BlueprintController* blueprints, QWidget* parent)
    : StandalonePageHost(std::move(title), QStringLiteral("blueprintTradeMountStandalonePage"), parent),
      arguments_(std::move(arguments)) {
  titleBar_ = new WindowTitleBar(
      WindowTitleBarOptions{.leftTitle = this->title(), .closeAction = [this] { requestClose(); }}, this);
  WindowBarBinding::bind(*titleBar_);
  layout()->addWidget(titleBar_);

  controller_ = std::make_unique<BlueprintTradeMountEditorController>(BlueprintTradeMountEditorInputs{
      .controller = blueprints,
      .initialMount = arguments_.initialMount,
      .onClose = [this] { requestClose(); },
      .blueprintId = arguments_.blueprintId.value_or(QString()),
      .symbol = arguments_.symbol.value_or(QString()),
      .marketType = arguments_.marketType.value_or(QString()),
      .sourceChartWindowKey = arguments_.sourceChartWindowKey.value_or(QString()),
      .sourceChartInterval = arguments_.sourceChartInterval.value_or(QString()),
      .sourceWindowId = parentWindowId.value_or(QString()),
      .preconfirmedReplaceMountId = arguments_.preconfirmedReplaceMountId.value_or(QString()),
      .initialTabIndex = arguments_.initialTabIndex});
  editor_ = new detail::BlueprintTradeMountEditor(*controller_);
  setContent(new DefaultDialogActionScope(new WindowBody(editor_)));
}

BlueprintTradeMountStandalonePage::~BlueprintTradeMountStandalonePage() {
  // Waits still running end silently; the editor goes before its controller.
  controller_->close();
  dropContent();
}

}  // namespace kw
