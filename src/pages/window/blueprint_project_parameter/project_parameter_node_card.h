#pragma once

#include "kit/widgets/icons/icon_glyph.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "pages/window/blueprint_project_parameter/project_parameter_node_group.h"

#include <vector>

class QScrollArea;

namespace kw {

class IconWidget;
class ProjectParameterNodeParamRow;
class TextWidget;

// A 12-pixel grey icon before one grey line of text.
class ProjectParameterPickerInfoLine : public KitWidget {
  Q_OBJECT
 public:
  ProjectParameterPickerInfoLine(IconGlyph icon, const QString& text, QWidget* parent = nullptr);

  IconWidget* icon() const { return icon_; }
  TextWidget* text() const { return text_; }

 private:
  IconWidget* icon_ = nullptr;
  TextWidget* text_ = nullptr;
};

// One node of the picker: its name and how many of its parameters are
// exposed, its schema id and id, and its parameter rows in a list that
// scrolls. A row's tap hands its option to the toggle callback.
class ProjectParameterNodeCard : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 260;
  static constexpr int kPadding = 10;
  static constexpr int kRowGap = 5;
  static constexpr double kRadius = 8;

  ProjectParameterNodeCard(ProjectParameterNodeGroup group, KitAction<const BlueprintProjectParameterOption&> onToggle,
                           QWidget* parent = nullptr);

  const ProjectParameterNodeGroup& group() const { return group_; }
  // Whether group lists the same parameters in the same order.
  bool showsSameParameters(const ProjectParameterNodeGroup& group) const;
  // The same parameters, newly read: the rows are updated in place, so the
  // list keeps its scroll position.
  void updateGroup(ProjectParameterNodeGroup group);
  TextWidget* nodeName() const { return name_; }
  QScrollArea* rowList() const { return scroll_; }
  // "<exposed>/<all>".
  TextWidget* countBadge() const { return badge_; }
  ProjectParameterPickerInfoLine* schemaLine() const { return schemaLine_; }
  ProjectParameterPickerInfoLine* idLine() const { return idLine_; }
  const std::vector<ProjectParameterNodeParamRow*>& rows() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void syncHeader();

  ProjectParameterNodeGroup group_;
  KitAction<const BlueprintProjectParameterOption&> onToggle_;
  TextWidget* name_ = nullptr;
  TextWidget* badge_ = nullptr;
  ProjectParameterPickerInfoLine* schemaLine_ = nullptr;
  ProjectParameterPickerInfoLine* idLine_ = nullptr;
  QWidget* divider_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  std::vector<ProjectParameterNodeParamRow*> rows_;
};

}  // namespace kw
