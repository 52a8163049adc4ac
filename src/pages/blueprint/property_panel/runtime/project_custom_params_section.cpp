#include "pages/blueprint/property_panel/runtime/project_custom_params_section.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/node_panel/node_tile.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/blueprint_param_value_editor.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kw {

namespace {

constexpr int kRowGap = 6;
constexpr double kIconSize = 14;
constexpr double kIconButton = 22;

ButtonWidgetOptions iconButton(const QString& asset, const QString& tooltip, KitAction<> onTap) {
  ButtonWidgetOptions options;
  options.type = ButtonWidgetType::icon;
  options.icon = IconWidget::svg(asset, {.size = kIconSize});
  options.iconColor = KitColorRole::secondaryText;
  options.iconHoverColor = KitColorRole::strongText;
  options.tooltip = tooltip;
  options.width = kIconButton;
  options.height = kIconButton;
  options.onTap = std::move(onTap);
  return options;
}

// The option's own description, else the parameter's help for the value.
QString helpTextOf(const BlueprintProjectParameterOption& option) {
  if (!option.description.trimmed().isEmpty()) return option.description;
  return resolveBlueprintParamHelpText(option.param, blueprintParamShownText(option.param, option.value));
}

}  // namespace

// ---- One row -----------------------------------------------------------------

ProjectCustomParamRow::ProjectCustomParamRow(ProjectCustomParamRowOptions options, QWidget* parent)
    : PropertyPanelBlock(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("project_custom_param_row"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, kDividerGap, 0, kDividerGap);
  column->setSpacing(kRowGap);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(4);
  auto* names = new QVBoxLayout();
  names->setContentsMargins(0, 0, 0, 0);
  names->setSpacing(2);
  // Labels and node names come from the document: shown as they are.
  label_ = new TextWidget({.literal = true,
                           .color = KitColorRole::strongText,
                           .size = 13,
                           .weight = QFont::Bold,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis},
                          this);
  names->addWidget(label_);
  origin_ = new TextWidget({.literal = true,
                            .color = KitColorRole::secondaryText,
                            .size = 11,
                            .maxLines = 1,
                            .softWrap = false,
                            .overflow = TextOverflow::ellipsis},
                           this);
  names->addWidget(origin_);
  header->addLayout(names, 1);
  edit_ = new ButtonWidget(iconButton(QStringLiteral("assets/svg/edit.svg"), QStringLiteral("edit"),
                                      [this] {
                                        const KitAction<> action = options_.onEdit;
                                        action();
                                      }),
                           this);
  header->addWidget(edit_, 0, Qt::AlignTop);
  remove_ = new ButtonWidget(iconButton(QStringLiteral("assets/svg/close.svg"), QStringLiteral("remove_custom_parameter"),
                                        [this] {
                                          const KitAction<> action = options_.onRemove;
                                          action();
                                        }),
                             this);
  header->addWidget(remove_, 0, Qt::AlignTop);
  column->addLayout(header);

  editor_ = new BlueprintParamValueEditor(options_.option.param, options_.option.value, options_.onValue, {}, this);
  column->addWidget(editor_);
  help_ = new TextWidget({.literal = true,
                          .color = KitColorRole::secondaryText,
                          .size = 11,
                          .maxLines = 2,
                          .overflow = TextOverflow::ellipsis},
                         this);
  column->addWidget(help_);
  sync();
}

ProjectCustomParamRow::~ProjectCustomParamRow() = default;

void ProjectCustomParamRow::setOptions(ProjectCustomParamRowOptions options) {
  options_ = std::move(options);
  editor_->setValue(options_.option.param, options_.option.value, options_.onValue);
  sync();
}

void ProjectCustomParamRow::sync() {
  const BlueprintProjectParameterOption& option = options_.option;
  label_->setSourceText(option.label);
  origin_->setSourceText(option.nodeName + QStringLiteral(" · ") + option.param.key);
  edit_->setVisible(options_.enabled);
  remove_->setVisible(options_.enabled);
  const QString help = helpTextOf(option);
  help_->setSourceText(help);
  help_->setVisible(!help.isEmpty());
  update();
}

void ProjectCustomParamRow::paintEvent(QPaintEvent*) {
  if (!options_.divider) return;
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), 1), color(KitColorRole::raised));
}

// ---- The section ---------------------------------------------------------------

ProjectCustomParamsSection::ProjectCustomParamsSection(ProjectCustomParamsSectionOptions options, QWidget* parent)
    : PropertyPanelBlock(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("project_custom_params_section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  title_ = new TextWidget({.text = QStringLiteral("custom_parameters"),
                           .color = KitColorRole::strongText,
                           .size = 13,
                           .weight = QFont::DemiBold,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis},
                          this);
  header->addWidget(title_, 1, Qt::AlignVCenter);
  add_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("add"), {}, {.height = 26, .textSize = 12}), this);
  add_->setObjectName(QStringLiteral("project_custom_params_add"));
  header->addWidget(add_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  empty_ = new TextWidget({.text = QStringLiteral("no_custom_parameters"),
                           .color = KitColorRole::secondaryText,
                           .size = 12},
                          this);
  column->addSpacing(kRowGap);
  column->addWidget(empty_);
  list_ = new QVBoxLayout();
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(0);
  column->addLayout(list_);
  sync();
}

ProjectCustomParamsSection::~ProjectCustomParamsSection() = default;

void ProjectCustomParamsSection::setOptions(ProjectCustomParamsSectionOptions options) {
  options_ = std::move(options);
  sync();
}

ProjectCustomParamRow* ProjectCustomParamsSection::rowFor(const QString& optionId) const {
  const auto found = rowsById_.find(optionId);
  return found == rowsById_.end() ? nullptr : found->second;
}

void ProjectCustomParamsSection::sync() {
  const bool enabled = options_.enabled;
  add_->setOptions(ButtonWidget::secondary(QStringLiteral("add"),
                                           [this] {
                                             if (!options_.enabled) return;
                                             const KitAction<> action = options_.onAdd;
                                             action();
                                           },
                                           {.height = 26, .isEnabled = enabled, .textSize = 12}));
  empty_->setVisible(options_.parameters.empty());

  std::vector<ProjectCustomParamRow*> shown;
  for (const BlueprintProjectParameterOption& option : options_.parameters) {
    const QString id = option.id();
    // Each action goes to the row's own parameter as listed last; copied
    // first, as storing a value builds the rows again.
    ProjectCustomParamRowOptions rowOptions{.option = option,
                                            .onValue =
                                                [this, option](const QString& text) {
                                                  const auto action = options_.onValue;
                                                  action(option, text);
                                                },
                                            .onEdit =
                                                [this, option] {
                                                  const auto action = options_.onEdit;
                                                  action(option);
                                                },
                                            .onRemove =
                                                [this, option] {
                                                  const auto action = options_.onRemove;
                                                  action(option);
                                                },
                                            .enabled = enabled,
                                            .divider = !shown.empty()};
    ProjectCustomParamRow*& row = rowsById_[id];
    if (row) {
      row->setOptions(std::move(rowOptions));
    } else {
      row = new ProjectCustomParamRow(std::move(rowOptions), this);
    }
    placeInLayoutAt(*list_, static_cast<int>(shown.size()), row);
    row->show();
    shown.push_back(row);
  }
  // Parameters no longer exposed leave with their rows.
  for (auto it = rowsById_.begin(); it != rowsById_.end();) {
    if (std::find(shown.begin(), shown.end(), it->second) == shown.end()) {
      ProjectCustomParamRow* gone = it->second;
      it = rowsById_.erase(it);
      list_->removeWidget(gone);
      gone->hide();
      gone->deleteLater();
    } else {
      ++it;
    }
  }
  shown_ = std::move(shown);
}

}  // namespace kw
