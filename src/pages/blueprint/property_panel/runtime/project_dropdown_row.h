#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/property_panel_block.h"
#include "pages/blueprint/property_panel/runtime/runtime_dropdown_field.h"

#include <QString>

namespace kw {

class TextWidget;

struct ProjectDropdownRowOptions {
  QString labelKey;
  RuntimeDropdownFieldOptions field;
};

// A label over the panel's option field (visibility, market).
class ProjectDropdownRow : public PropertyPanelBlock {
  Q_OBJECT
 public:
  explicit ProjectDropdownRow(ProjectDropdownRowOptions options, QWidget* parent = nullptr);
  ~ProjectDropdownRow() override;

  // A rebuild: the same label and field, their options replaced.
  void setOptions(ProjectDropdownRowOptions options);

  TextWidget* label() const { return label_; }
  RuntimeDropdownField* field() const { return field_; }

 private:
  TextWidget* label_ = nullptr;
  RuntimeDropdownField* field_ = nullptr;
};

}  // namespace kw
