#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/property_panel_block.h"
#include "pages/blueprint/index/project/blueprint_project_parameter_option.h"

#include <QString>

#include <map>
#include <vector>

class QVBoxLayout;

namespace kw {

class ButtonWidget;
class BlueprintParamValueEditor;
class TextWidget;

struct ProjectCustomParamRowOptions {
  BlueprintProjectParameterOption option;
  KitAction<QString> onValue{};
  KitAction<> onEdit{};
  KitAction<> onRemove{};
  bool enabled = true;
  bool divider = false;  // a thin line above: not the first row
};

// One exposed parameter: its label, node and key, the edit and remove
// buttons while enabled, the value editor and the help text.
class ProjectCustomParamRow : public PropertyPanelBlock {
  Q_OBJECT
 public:
  static constexpr int kDividerGap = 10;

  explicit ProjectCustomParamRow(ProjectCustomParamRowOptions options, QWidget* parent = nullptr);
  ~ProjectCustomParamRow() override;

  void setOptions(ProjectCustomParamRowOptions options);
  const ProjectCustomParamRowOptions& options() const { return options_; }

  TextWidget* label() const { return label_; }
  TextWidget* origin() const { return origin_; }
  TextWidget* help() const { return help_; }
  ButtonWidget* editButton() const { return edit_; }
  ButtonWidget* removeButton() const { return remove_; }
  BlueprintParamValueEditor* valueEditor() const { return editor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();

  ProjectCustomParamRowOptions options_;
  TextWidget* label_ = nullptr;
  TextWidget* origin_ = nullptr;
  ButtonWidget* edit_ = nullptr;
  ButtonWidget* remove_ = nullptr;
  BlueprintParamValueEditor* editor_ = nullptr;
  TextWidget* help_ = nullptr;
};

struct ProjectCustomParamsSectionOptions {
  std::vector<BlueprintProjectParameterOption> parameters{};
  KitAction<> onAdd{};
  KitAction<const BlueprintProjectParameterOption&, const QString&> onValue{};
  KitAction<const BlueprintProjectParameterOption&> onEdit{};
  KitAction<const BlueprintProjectParameterOption&> onRemove{};
  bool enabled = true;
};

// The exposed parameters under their header with the add button; rows are
// kept by parameter and updated in place.
class ProjectCustomParamsSection : public PropertyPanelBlock {
  Q_OBJECT
 public:
  explicit ProjectCustomParamsSection(ProjectCustomParamsSectionOptions options, QWidget* parent = nullptr);
  ~ProjectCustomParamsSection() override;

  void setOptions(ProjectCustomParamsSectionOptions options);

  TextWidget* title() const { return title_; }
  ButtonWidget* addButton() const { return add_; }
  TextWidget* emptyNotice() const { return empty_; }
  // The shown rows, in list order.
  const std::vector<ProjectCustomParamRow*>& rows() const { return shown_; }
  ProjectCustomParamRow* rowFor(const QString& optionId) const;

 private:
  void sync();

  ProjectCustomParamsSectionOptions options_;
  TextWidget* title_ = nullptr;
  ButtonWidget* add_ = nullptr;
  TextWidget* empty_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  std::map<QString, ProjectCustomParamRow*> rowsById_;
  std::vector<ProjectCustomParamRow*> shown_;
};

}  // namespace kw
