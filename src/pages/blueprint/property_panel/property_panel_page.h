#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/blueprint_property_panel_tab.h"

class QScrollArea;
class QVBoxLayout;

namespace kw {

class BlueprintParamSection;
class ProjectRuntimeTab;
class PropertyCanvasGroupBlock;
class PropertyConnectionInfo;
class PropertyConnectionsSection;
class PropertyNodeInfo;
class PropertyPanelController;
class PropertyPanelHeaderTab;
class TextWidget;

// The editor's right column: the property tab (the selected node, wire or
// board) and the runtime tab.
class PropertyPanelPage : public KitWidget {
  Q_OBJECT
 public:
  // What the property tab shows, by the selection.
  enum class Content { placeholder, canvasGroup, connection, node };

  explicit PropertyPanelPage(PropertyPanelController& panel, QWidget* parent = nullptr);
  ~PropertyPanelPage() override;

  PropertyPanelController& panel() const { return *panel_; }

  // The header's tabs, in the tab order.
  PropertyPanelHeaderTab* headerTab(BlueprintPropertyPanelTab tab) const;
  Content content() const { return content_; }
  QScrollArea* propertyScroll() const { return scroll_; }
  TextWidget* placeholder() const { return placeholder_; }
  // The board block exists only while shown.
  PropertyCanvasGroupBlock* canvasGroupBlock() const { return groupBlock_; }
  PropertyConnectionInfo* connectionInfo() const { return connectionInfo_; }
  PropertyNodeInfo* nodeInfo() const { return nodeInfo_; }
  BlueprintParamSection* paramSection() const { return paramSection_; }
  PropertyConnectionsSection* connectionsSection() const { return connectionsSection_; }
  // Only while the runtime tab is active.
  ProjectRuntimeTab* runtimeTab() const { return runtime_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void build();
  QWidget* buildHeader();
  QWidget* buildPropertyMainContent();
  void rebuild();
  void rebuildOnce();
  void showRuntimeTab(bool shown);
  void buildPropertyContent();
  void dropCanvasGroupBlock();

  PropertyPanelController* panel_;
  QVBoxLayout* column_ = nullptr;
  PropertyPanelHeaderTab* propertyTab_ = nullptr;
  PropertyPanelHeaderTab* runtimeTabButton_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* contentColumn_ = nullptr;
  TextWidget* placeholder_ = nullptr;
  PropertyCanvasGroupBlock* groupBlock_ = nullptr;
  PropertyConnectionInfo* connectionInfo_ = nullptr;
  PropertyNodeInfo* nodeInfo_ = nullptr;
  BlueprintParamSection* paramSection_ = nullptr;
  PropertyConnectionsSection* connectionsSection_ = nullptr;
  ProjectRuntimeTab* runtime_ = nullptr;
  Content content_ = Content::placeholder;
  bool rebuilding_ = false;
  bool rebuildAgain_ = false;
};

}  // namespace kw
