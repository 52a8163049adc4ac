#pragma once

#include "kit/widgets/kit_widget.h"

namespace kw {

class PropertyPanelController;

// The property panel's runtime tab: the active blueprint's name, version,
// visibility, market, author, description and exposed parameters. It
// follows the editor's state on its own.
class ProjectRuntimeTab : public KitWidget {
  Q_OBJECT
 public:
  explicit ProjectRuntimeTab(PropertyPanelController& panel, QWidget* parent = nullptr);
  ~ProjectRuntimeTab() override;

 private:
  PropertyPanelController* panel_;
};

}  // namespace kw
