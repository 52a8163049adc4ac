#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_standalone_page.h"

#include "foundation/service_registry.h"
#include "kit/components/window_bar.h"
#include "kit/components/window_body.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/window/blueprint_project_parameter/project_parameter_picker.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QVBoxLayout>

namespace kw {

BlueprintProjectParameterStandalonePage* BlueprintProjectParameterStandalonePage::fromEntry(const AppWindowEntry& entry,
                                                                                            QWidget* parent) {
  return new BlueprintProjectParameterStandalonePage(entry.title(), parent);
}

BlueprintProjectParameterStandalonePage::BlueprintProjectParameterStandalonePage(QString title, QWidget* parent)
    : StandalonePageHost(std::move(title), QStringLiteral("blueprintProjectParameterStandalonePage"), parent) {
  titleBar_ = new WindowTitleBar(
      WindowTitleBarOptions{.leftTitle = this->title(), .closeAction = [this] { requestClose(); }}, this);
  WindowBarBinding::bind(*titleBar_);
  layout()->addWidget(titleBar_);

  QWidget* content = nullptr;
  if (auto* panel = tryFind<PropertyPanelController>()) {
    picker_ = new ProjectParameterPicker(*panel);
    content = picker_;
  } else {
    auto* centred = new QWidget();
    auto* box = new QVBoxLayout(centred);
    empty_ = new TextWidget({.text = QStringLiteral("no_available_blueprints"),
                             .color = KitColorRole::secondaryText,
                             .size = 12,
                             .textAlign = TextAlign::center},
                            centred);
    box->addWidget(empty_, 0, Qt::AlignCenter);
    content = centred;
  }
  body_ = new WindowBody(content);
  setContent(body_);
}

}  // namespace kw
