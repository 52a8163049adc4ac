#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/window/blueprint_project_parameter/project_parameter_node_group.h"

#include <QPointer>
#include <QString>

#include <vector>

class QScrollArea;

namespace kw {

class InputFocusNode;
class InputTextController;
class InputWidget;
class ProjectParameterNodeCard;
class PropertyPanelController;
class TextWidget;

// Chooses which node parameters of the active blueprint are exposed: a
// search field over a grid of node cards. It reads the options afresh at
// every rebuild (typing, a toggle, the label dialog closing) and changes
// nothing itself: the panel controller does.
class ProjectParameterPicker : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kGridGap = 8;
  static constexpr int kOuterPadding = 10;
  static constexpr double kDialogWidth = 430;
  static constexpr double kDialogHeight = 300;

  explicit ProjectParameterPicker(PropertyPanelController& panel, QWidget* parent = nullptr);
  ~ProjectParameterPicker() override;

  // 3 columns from a content width of 900, 2 from 560, else 1.
  static int columnCountFor(int contentWidth);

  std::vector<ProjectParameterNodeGroup> nodeGroups() const;
  std::vector<ProjectParameterNodeGroup> filteredGroups() const;
  // Exposes a hidden parameter or hides an exposed one; a parameter that
  // became exposed gets the label dialog.
  void toggle(const BlueprintProjectParameterOption& option);
  void rebuild();

  InputWidget* searchField() const { return search_; }
  const QString& searchText() const { return searchText_; }
  // Shown when no node matches.
  TextWidget* emptyNotice() const { return empty_; }
  QScrollArea* grid() const { return scroll_; }
  const std::vector<ProjectParameterNodeCard*>& cards() const { return cards_; }
  int columnCount() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeCards();

  PropertyPanelController* panel_;
  InputTextController* searchController_ = nullptr;
  InputFocusNode* searchFocus_ = nullptr;
  QString searchText_;
  InputWidget* search_ = nullptr;
  TextWidget* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* gridContent_ = nullptr;
  std::vector<ProjectParameterNodeCard*> cards_;
  int columns_ = 1;
};

}  // namespace kw
