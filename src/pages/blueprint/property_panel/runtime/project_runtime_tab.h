#pragma once

#include "kit/widgets/kit_widget.h"

#include <QString>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace kw {

class ProjectConfigHint;
class ProjectCustomParamsSection;
class ProjectDropdownRow;
class ProjectTextEditorRow;
class PropertyPanelController;
class TextWidget;

// The property panel's runtime tab: the active blueprint's name, version,
// visibility, market, author, description and exposed parameters. It
// follows the editor's state on its own.
class ProjectRuntimeTab : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 12;
  static constexpr int kRowGap = 14;

  explicit ProjectRuntimeTab(PropertyPanelController& panel, QWidget* parent = nullptr);
  ~ProjectRuntimeTab() override;

  // Shown without an active blueprint, in place of the settings.
  TextWidget* emptyNotice() const { return empty_; }
  bool isShowingEmptyNotice() const;
  QScrollArea* scrollArea() const { return scroll_; }

  ProjectTextEditorRow* nameRow() const { return nameRow_; }
  ProjectTextEditorRow* versionRow() const { return versionRow_; }
  ProjectTextEditorRow* authorRow() const { return authorRow_; }
  ProjectTextEditorRow* descriptionRow() const { return descriptionRow_; }
  ProjectDropdownRow* visibilityRow() const { return visibilityRow_; }
  ProjectDropdownRow* marketRow() const { return marketRow_; }
  // Shown only while the visibility is "protected".
  ProjectConfigHint* protectedHint() const { return hint_; }
  ProjectCustomParamsSection* parametersSection() const { return parameters_; }

 protected:
  void kitChanged(KitChange change) override;

 private:
  void refresh();
  void buildRows(const QString& blueprintId);
  void clearRows();
  void updateRows();

  PropertyPanelController* panel_;
  TextWidget* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  // The blueprint the rows were built for; a text row hands its text to that
  // one only.
  std::optional<QString> builtFor_;
  bool clearing_ = false;
  ProjectTextEditorRow* nameRow_ = nullptr;
  ProjectTextEditorRow* versionRow_ = nullptr;
  ProjectDropdownRow* visibilityRow_ = nullptr;
  ProjectDropdownRow* marketRow_ = nullptr;
  ProjectConfigHint* hint_ = nullptr;
  ProjectTextEditorRow* authorRow_ = nullptr;
  ProjectTextEditorRow* descriptionRow_ = nullptr;
  ProjectCustomParamsSection* parameters_ = nullptr;
};

}  // namespace kw
