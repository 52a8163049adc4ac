#include "pages/blueprint/property_panel/blocks/canvas_group_title_editor.h"

#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/blueprint/property_panel/panel_text_fields.h"

#include <QVBoxLayout>

namespace kw::detail {

CanvasGroupTitleEditor::CanvasGroupTitleEditor(const QString& initialTitle, KitAction<QString> onChanged,
                                               QWidget* parent)
    : KitWidget(parent), onChanged_(std::move(onChanged)) {
  controller_ = new InputTextController(initialTitle, this);
  focus_ = new InputFocusNode(this);
  InputWidgetOptions options;
  options.type = InputWidgetType::textBorder;
  options.controller = controller_;
  options.focusNode = focus_;
  options.hintText = QStringLiteral("enter_background_board_title");
  options.onChanged = [this](const QString& text) { onChanged_(text); };
  options.onSubmitted = [this](const QString& text) { onChanged_(text); };
  options.borderColor = KitColorRole::raised;
  options.fontSize = 12;
  options.contentPadding = QMarginsF(8, 8, 8, 8);
  field_ = new InputWidget(std::move(options), this);
  field_->setObjectName(QStringLiteral("canvas_group_title_field"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(field_);
  connect(focus_, &InputFocusNode::focusChanged, this, [this](bool) { applyBorder(); });
}

CanvasGroupTitleEditor::~CanvasGroupTitleEditor() = default;

void CanvasGroupTitleEditor::showTitle(const QString& title) { syncUnfocusedFieldText(*controller_, *focus_, title); }

QString CanvasGroupTitleEditor::text() const { return controller_->text(); }

bool CanvasGroupTitleEditor::hasFocus() const { return focus_->hasFocus(); }

void CanvasGroupTitleEditor::applyBorder() {
  InputWidgetOptions options = field_->options();
  options.borderColor = focus_->hasFocus() ? KitColor(KitColorRole::accent) : KitColor(KitColorRole::raised);
  field_->setOptions(std::move(options));
}

}  // namespace kw::detail
