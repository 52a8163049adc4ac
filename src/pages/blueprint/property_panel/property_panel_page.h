#pragma once

#include "kit/widgets/kit_widget.h"

namespace kw {

class PropertyPanelController;

// The editor's right column: the property tab (the selected node, wire or
// board) and the runtime tab.
class PropertyPanelPage : public KitWidget {
  Q_OBJECT
 public:
  explicit PropertyPanelPage(PropertyPanelController& panel, QWidget* parent = nullptr);
  ~PropertyPanelPage() override;

  PropertyPanelController& panel() const { return *panel_; }

 private:
  PropertyPanelController* panel_;
};

}  // namespace kw
