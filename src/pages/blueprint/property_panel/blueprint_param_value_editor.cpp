#include "pages/blueprint/property_panel/blueprint_param_value_editor.h"

#include "common/i18n/translation.h"
#include "kit/widgets/buttons/app_toggle_switch.h"
#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/panel_text_fields.h"
#include "pages/blueprint/property_panel/param_editors/blueprint_color_editor_field.h"
#include "pages/blueprint/property_panel/runtime/runtime_dropdown_field.h"
#include "pages/window/blueprint_trade_mount/blueprint_mount_param_values.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kw {

namespace {

constexpr double kBoxRadius = 4;
constexpr int kBoxInset = 10;

TextWidgetOptions toggleTextOptions(bool on) {
  return {.text = on ? QStringLiteral("enable") : QStringLiteral("disable"),
          .color = KitColorRole::bodyText,
          .size = 12,
          .maxLines = 1,
          .softWrap = false};
}

}  // namespace

QString blueprintParamShownText(const BlueprintParamSchema& param, const Value& value) {
  return shownBlueprintParamValue(param, formatBlueprintParamDisplayText(param, value));
}

BlueprintParamValueEditor::BlueprintParamValueEditor(BlueprintParamSchema param, Value value,
                                                     KitAction<QString> onValue, BlueprintParamValueEditorStyle style,
                                                     QWidget* parent)
    : PropertyPanelBlock(parent),
      param_(std::move(param)),
      value_(std::move(value)),
      onValue_(std::move(onValue)),
      style_(style),
      kind_(blueprintParamEditorKind(param_)) {
  setObjectName(QStringLiteral("param_value_editor"));
  build();
  sync();
}

BlueprintParamValueEditor::~BlueprintParamValueEditor() {
  delete textField_;  // before the controller and focus node it shows
}

void BlueprintParamValueEditor::build() {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  switch (kind_) {
    case BlueprintParamEditorKind::toggle: {
      toggle_ = new AppToggleSwitch({}, this);
      row->addWidget(toggle_, 0, Qt::AlignVCenter);
      toggleText_ = new TextWidget(toggleTextOptions(false), this);
      row->addWidget(toggleText_, 1, Qt::AlignVCenter);
      break;
    }
    case BlueprintParamEditorKind::select:
      dropdown_ = new RuntimeDropdownField({}, this);
      dropdown_->setFixedHeight(RuntimeDropdownField::kHeight);
      row->addWidget(dropdown_, 1);
      break;
    case BlueprintParamEditorKind::noOptions:
      // Drawn as the option field's box, with nothing to open.
      setFixedHeight(RuntimeDropdownField::kHeight);
      row->setContentsMargins(kBoxInset, 0, kBoxInset, 0);
      noOptionsText_ = new TextWidget({.text = QStringLiteral("no_available_options"),
                                       .color = KitColorRole::secondaryText,
                                       .size = 12,
                                       .maxLines = 1,
                                       .softWrap = false,
                                       .overflow = TextOverflow::ellipsis},
                                      this);
      row->addWidget(noOptionsText_, 1, Qt::AlignVCenter);
      break;
    case BlueprintParamEditorKind::color:
      colorField_ = new BlueprintColorEditorField(param_, value_, onValue_, this);
      row->addWidget(colorField_, 1);
      break;
    case BlueprintParamEditorKind::number:
    case BlueprintParamEditorKind::text: {
      textController_ = std::make_unique<InputTextController>(blueprintParamShownText(param_, value_));
      textFocusNode_ = std::make_unique<InputFocusNode>();
      InputWidgetOptions options;
      options.type = InputWidgetType::textBorder;
      options.controller = textController_.get();
      options.focusNode = textFocusNode_.get();
      if (kind_ == BlueprintParamEditorKind::number) {
        options.keyboardType = InputKeyboardType::number(
            true, param_.type == BlueprintParamType::number || style_.integerTakesDecimalPoint);
      }
      options.onChanged = [this](const QString& text) {
        const KitAction<QString> action = onValue_;
        action(text);
      };
      if (kind_ == BlueprintParamEditorKind::number || style_.textSubmitsOnEnter) {
        options.onSubmitted = [this](const QString&) { submitCurrentText(); };
      }
      textField_ = new InputWidget(std::move(options), this);
      row->addWidget(textField_, 1);
      break;
    }
  }
}

void BlueprintParamValueEditor::sync() {
  const QString shown = blueprintParamShownText(param_, value_);
  switch (kind_) {
    case BlueprintParamEditorKind::toggle: {
      const bool on = shown == QLatin1String("true");
      toggle_->setOptions({.value = on, .onChanged = [this](bool next) {
                             const KitAction<QString> action = onValue_;
                             action(next ? QStringLiteral("true") : QStringLiteral("false"));
                           }});
      toggleText_->setOptions(toggleTextOptions(on));
      break;
    }
    case BlueprintParamEditorKind::select: {
      RuntimeDropdownFieldOptions field;
      if (!shown.isEmpty()) field.value = shown;
      // The field shows its text as given: translated here, again on a language switch.
      field.displayText = shown.isEmpty() ? kw::tr(QStringLiteral("please_select"))
                                          : resolveBlueprintOptionDisplayText(param_, shown);
      for (const QString& choice : param_.options) {
        field.items.push_back(buildBlueprintDropdownItem(param_, choice));
      }
      field.onSelected = onValue_;
      // The icon stands in for the text only where the option has one.
      if (QWidget* probe = buildBlueprintShapeIconPreview(param_, shown)) {
        delete probe;
        const BlueprintParamSchema param = param_;
        field.leading = [param, shown]() { return buildBlueprintShapeIconPreview(param, shown); };
      }
      dropdown_->setOptions(std::move(field));
      break;
    }
    case BlueprintParamEditorKind::noOptions:
      break;
    case BlueprintParamEditorKind::color:
      colorField_->setValue(param_, value_, onValue_);
      break;
    case BlueprintParamEditorKind::number:
    case BlueprintParamEditorKind::text:
      syncUnfocusedFieldText(*textController_, *textFocusNode_, shown);
      break;
  }
}

void BlueprintParamValueEditor::setValue(BlueprintParamSchema param, Value value, KitAction<QString> onValue) {
  param_ = std::move(param);
  value_ = std::move(value);
  onValue_ = std::move(onValue);
  const BlueprintParamEditorKind kind = blueprintParamEditorKind(param_);
  if (kind != kind_) {
    // Another type under the same key (a node table changed): a new editor.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    delete layout();
    toggle_ = nullptr;
    toggleText_ = nullptr;
    dropdown_ = nullptr;
    noOptionsText_ = nullptr;
    textField_ = nullptr;
    colorField_ = nullptr;
    textController_.reset();
    textFocusNode_.reset();
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    kind_ = kind;
    build();
  }
  sync();
}

void BlueprintParamValueEditor::submitCurrentText() {
  if (!textController_) return;
  const KitAction<QString> action = onValue_;
  action(textController_->text());
}

void BlueprintParamValueEditor::paintEvent(QPaintEvent*) {
  if (kind_ != BlueprintParamEditorKind::noOptions) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color(KitColorRole::raised), 1));
  p.setBrush(color(KitColorRole::inputFill));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
}

}  // namespace kw
