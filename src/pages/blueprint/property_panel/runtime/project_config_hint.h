#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QString>

namespace kw {

class TextWidget;

// One note of the project settings in a tinted box.
class ProjectConfigHint : public PropertyPanelBlock {
  Q_OBJECT
 public:
  // `literal`: a text of the document, shown as it is; else a translation key.
  ProjectConfigHint(const QString& message, bool literal, QWidget* parent = nullptr);
  ~ProjectConfigHint() override;

  void setMessage(const QString& message, bool literal);
  TextWidget* text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextWidget* text_ = nullptr;
};

}  // namespace kw
