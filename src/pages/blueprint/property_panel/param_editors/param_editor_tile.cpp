#include "pages/blueprint/property_panel/param_editors/param_editor_tile.h"

#include "common/i18n/translation.h"
#include "kit/widgets/buttons/app_toggle_switch.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/panel_text_fields.h"
#include "pages/blueprint/property_panel/param_editors/blueprint_color_editor_field.h"
#include "pages/blueprint/property_panel/runtime/runtime_dropdown_field.h"
#include "pages/window/blueprint_trade_mount/blueprint_mount_param_values.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr int kTileGap = 6;
constexpr double kBoxRadius = 5;

// A select with nothing to pick: a field-sized box saying so.
class NoOptionsBox : public KitWidget {
 public:
  explicit NoOptionsBox(QWidget* parent) : KitWidget(parent) {
    setObjectName(QStringLiteral("param_no_options"));
    setFixedHeight(RuntimeDropdownField::kHeight);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(10, 0, 10, 0);
    text_ = new TextWidget({.text = QStringLiteral("no_available_options"),
                            .color = KitColorRole::secondaryText,
                            .size = 12,
                            .maxLines = 1,
                            .softWrap = false,
                            .overflow = TextOverflow::ellipsis},
                           this);
    line->addWidget(text_, 1, Qt::AlignVCenter);
  }
  TextWidget* text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(KitColorRole::inputFill));
    painter.drawRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
  }

 private:
  TextWidget* text_ = nullptr;
};

RuntimeDropdownFieldOptions selectOptions(const BlueprintParamSchema& param, const QString& displayText,
                                          std::function<void(const QString&)> submit) {
  // An unknown stored option shows as the first one; the stored value stays.
  const QString shown = shownBlueprintParamValue(param, displayText);
  RuntimeDropdownFieldOptions options;
  options.enabled = true;
  if (!shown.isEmpty()) options.value = shown;
  options.displayText =
      shown.isEmpty() ? kw::tr(QStringLiteral("please_select")) : resolveBlueprintOptionDisplayText(param, shown);
  options.items.reserve(static_cast<size_t>(param.options.size()));
  for (const QString& option : param.options) options.items.push_back(buildBlueprintDropdownItem(param, option));
  options.onSelected = [submit = std::move(submit)](const QString& option) { submit(option); };
  if (!shown.isEmpty()) {
    // Only options with a shape icon get a preview in place of the text.
    if (QWidget* probe = buildBlueprintShapeIconPreview(param, shown, nullptr)) {
      delete probe;
      options.leading = [param, shown]() -> QWidget* { return buildBlueprintShapeIconPreview(param, shown, nullptr); };
    }
  }
  return options;
}

}  // namespace

ParamEditorTile::EditorKind ParamEditorTile::editorKindFor(const BlueprintParamSchema& param) {
  return blueprintParamEditorKind(param);
}

Value ParamEditorTile::currentValue(const BlueprintParamSchema& param, const Value& params) {
  if (params.contains(param.key)) {
    Value stored = params.value(param.key);
    if (!stored.isNull()) return stored;
  }
  return param.defaultValue;
}

QString ParamEditorTile::displayTextForValue(const BlueprintParamSchema& param, const Value& value) {
  return formatBlueprintParamDisplayText(param, value);
}

ParamEditorTile::ParamEditorTile(BlueprintParamSchema param, const Value& value, ChangeAction onChanged,
                                 QWidget* parent)
    : PropertyPanelBlock(parent),
      param_(std::move(param)),
      value_(value),
      displayText_(displayTextForValue(param_, value_)),
      onChanged_(std::move(onChanged)),
      kind_(editorKindFor(param_)),
      controller_(std::make_unique<InputTextController>(displayText_)),
      focus_(std::make_unique<InputFocusNode>()) {
  setObjectName(QStringLiteral("param_tile_") + param_.key);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(kTileGap);
  label_ = new TextWidget({.text = param_.label,
                           .literal = true,
                           .color = KitColorRole::strongText,
                           .size = 12,
                           .weight = QFont::Medium,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis},
                          this);
  column_->addWidget(label_);
  buildEditor();
  updateEditor();
}

ParamEditorTile::~ParamEditorTile() = default;

void ParamEditorTile::showParam(BlueprintParamSchema param, const Value& value, ChangeAction onChanged) {
  const EditorKind kind = editorKindFor(param);
  param_ = std::move(param);
  value_ = value;
  displayText_ = displayTextForValue(param_, value_);
  onChanged_ = std::move(onChanged);
  if (label_->sourceText() != param_.label) label_->setSourceText(param_.label);
  if (kind != kind_) {
    kind_ = kind;
    buildEditor();
  }
  updateEditor();
}

void ParamEditorTile::submitCurrentText(const QString& text) {
  // The action may rebuild this tile; keep the closure alive through the call.
  const ChangeAction action = onChanged_;
  if (action) action(text);
}

void ParamEditorTile::buildEditor() {
  if (editor_) {
    column_->removeWidget(editor_);
    editor_->hide();
    editor_->deleteLater();
  }
  input_ = nullptr;
  toggle_ = nullptr;
  toggleText_ = nullptr;
  dropdown_ = nullptr;
  color_ = nullptr;
  auto submit = [this](const QString& text) { submitCurrentText(text); };
  // The editor stands in the column itself; only the switch needs a row for its text.
  switch (kind_) {
    case EditorKind::toggle: {
      editor_ = new QWidget(this);
      auto* line = new QHBoxLayout(editor_);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      toggle_ = new AppToggleSwitch({}, editor_);
      line->addWidget(toggle_, 0, Qt::AlignVCenter);
      toggleText_ = new TextWidget({.color = KitColorRole::bodyText, .size = 12, .maxLines = 1}, editor_);
      line->addWidget(toggleText_, 1, Qt::AlignVCenter);
      break;
    }
    case EditorKind::noOptions:
      editor_ = new NoOptionsBox(this);
      break;
    case EditorKind::select:
      dropdown_ = new RuntimeDropdownField(selectOptions(param_, displayText_, submit), this);
      editor_ = dropdown_;
      break;
    case EditorKind::color:
      color_ = new BlueprintColorEditorField(param_, value_, submit, this);
      editor_ = color_;
      break;
    case EditorKind::number:
    case EditorKind::text: {
      InputWidgetOptions options;
      options.type = InputWidgetType::textBorder;
      options.controller = controller_.get();
      options.focusNode = focus_.get();
      // Every edit goes to the document; partial numbers ("-", ".") change nothing there.
      options.onChanged = submit;
      if (kind_ == EditorKind::number) {
        options.keyboardType = InputKeyboardType::number(true, true);
        options.onSubmitted = submit;
      }
      input_ = new InputWidget(std::move(options), this);
      editor_ = input_;
      break;
    }
  }
  column_->insertWidget(1, editor_);
}

void ParamEditorTile::updateEditor() {
  auto submit = [this](const QString& text) { submitCurrentText(text); };
  switch (kind_) {
    case EditorKind::toggle: {
      const bool on = displayText_ == QLatin1String("true");
      toggle_->setOptions(
          {.value = on, .onChanged = [submit](bool value) { submit(value ? QStringLiteral("true") : QStringLiteral("false")); }});
      toggleText_->setSourceText(on ? QStringLiteral("enable") : QStringLiteral("disable"));
      break;
    }
    case EditorKind::noOptions:
      break;
    case EditorKind::select:
      dropdown_->setOptions(selectOptions(param_, displayText_, submit));
      break;
    case EditorKind::color:
      color_->setValue(param_, value_, submit);
      break;
    case EditorKind::number:
    case EditorKind::text:
      syncUnfocusedFieldText(*controller_, *focus_, displayText_);
      break;
  }
  const QString help = resolveBlueprintParamHelpText(param_, shownBlueprintParamValue(param_, displayText_));
  // Most parameters have no help line: it is made on first need.
  if (!help_ && help.isEmpty()) return;
  if (!help_) {
    help_ = new TextWidget({.literal = true, .color = KitColorRole::secondaryText, .size = 11}, this);
    column_->addWidget(help_);
  }
  if (help_->sourceText() != help) help_->setSourceText(help);
  help_->setVisible(!help.isEmpty());
}

}  // namespace kw
