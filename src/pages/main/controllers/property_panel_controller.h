#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "pages/main/controllers/blueprint_property_panel_tab.h"

namespace kw {

// The blueprint editor's property panel; the panel comes with a later issue.
class PropertyPanelController : public Service {
 public:
  explicit PropertyPanelController(BlueprintPropertyPanelTab selectedTab) : activeTab_(selectedTab) {}

  BlueprintPropertyPanelTab activeTab() const { return activeTab_.current(); }
  ObservableValue<BlueprintPropertyPanelTab>& activeTabValue() { return activeTab_; }
  // The canvas shows a node it selects on the property tab.
  void switchBottomTab(BlueprintPropertyPanelTab tab) { activeTab_.set(tab); }

 private:
  ObservableValue<BlueprintPropertyPanelTab> activeTab_;
};

}  // namespace kw
