#include "pages/blueprint/property_panel/blocks/property_canvas_group_block.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/blocks/canvas_group_title_editor.h"
#include "pages/blueprint/property_panel/blocks/selectable_info_text.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/window/backtest/back_test_chart_visual_scene_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr QRgb kAccent = kitDarkRgb(KitColorRole::accent);

TextWidget* label(const QString& key, KitColor color, double size, QWidget* parent, int weight = QFont::Normal) {
  return new TextWidget({.text = key, .color = color, .size = size, .weight = weight}, parent);
}

QString idLineText(const QString& groupId) {
  return kw::tr(QStringLiteral("background_board_id_label"), {{QStringLiteral("id"), groupId}});
}

}  // namespace

QColor canvasGroupShownColor(const QString& colorText) {
  return parseSceneColor(colorText).value_or(QColor::fromRgba(kAccent));
}

PropertyCanvasGroupBlock::PropertyCanvasGroupBlock(PropertyPanelController& panel, const BlueprintCanvasGroup& group,
                                                   QWidget* parent)
    : PropertyPanelBlock(parent), panel_(&panel), groupId_(group.id), title_(group.title) {
  setObjectName(QStringLiteral("property_canvas_group_block"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(label(QStringLiteral("background_board"), KitColorRole::strongText, 14, this, QFont::DemiBold));
  column->addWidget(label(QStringLiteral("background_board_editor_only_note"), KitColorRole::secondaryText, 12, this));
  idLine_ = buildSelectableInfoText(idLineText(groupId_), this);
  idLine_->setObjectName(QStringLiteral("background_board_id_line"));
  column->addWidget(idLine_);
  column->addSpacing(4);
  column->addWidget(label(QStringLiteral("title"), KitColorRole::bodyText, 12, this));
  titleEditor_ = new detail::CanvasGroupTitleEditor(
      group.title, [this](const QString& text) { submitTitle(text); }, this);
  column->addWidget(titleEditor_);
  column->addSpacing(4);
  column->addWidget(label(QStringLiteral("background_color"), KitColorRole::bodyText, 12, this));

  auto* colorRow = new QHBoxLayout();
  colorRow->setContentsMargins(0, 0, 0, 0);
  colorRow->setSpacing(10);
  const QColor shown = canvasGroupShownColor(group.color);
  colorPicker_ =
      new ColorPickerDropdown({.color = shown, .onChanged = [this](const QColor& color) { pickColor(color); }}, this);
  colorPicker_->setObjectName(QStringLiteral("canvas_group_color_picker"));
  colorRow->addWidget(colorPicker_, 0, Qt::AlignVCenter);
  colorText_ = new TextWidget(
      {.text = formatMountColorValue(shown), .literal = true, .color = KitColorRole::bodyText, .size = 12}, this);
  colorRow->addWidget(colorText_, 1, Qt::AlignVCenter);
  column->addLayout(colorRow);

  column->addWidget(label(QStringLiteral("resize_canvas_group_hint"), KitColorRole::secondaryText, 12, this));
  column->addSpacing(4);
  delete_ = new ButtonWidget(
      ButtonWidget::secondary(QStringLiteral("delete_background_board"),
                              [this] { panel_->removeSelectedCanvasGroup(); }, {.height = kButtonHeight}),
      this);
  column->addWidget(delete_, 0, Qt::AlignLeft);
}

PropertyCanvasGroupBlock::~PropertyCanvasGroupBlock() = default;

void PropertyCanvasGroupBlock::showGroup(const BlueprintCanvasGroup& group) {
  title_ = group.title;
  setSelectableInfoText(*idLine_, idLineText(group.id));
  titleEditor_->showTitle(group.title);
  const QColor shown = canvasGroupShownColor(group.color);
  ColorPickerDropdownOptions options = colorPicker_->options();
  options.color = shown;
  colorPicker_->setOptions(std::move(options));
  TextWidgetOptions text = colorText_->options();
  text.text = formatMountColorValue(shown);
  colorText_->setOptions(std::move(text));
}

void PropertyCanvasGroupBlock::submitTitle(const QString& text) {
  // An erased field keeps the title: the controller ignores an equal one.
  const QString trimmed = text.trimmed();
  panel_->updateCanvasGroup(groupId_, {.title = trimmed.isEmpty() ? title_ : trimmed});
}

void PropertyCanvasGroupBlock::pickColor(const QColor& color) {
  panel_->updateCanvasGroup(groupId_, {.color = formatMountColorValue(color)});
}

}  // namespace kw
