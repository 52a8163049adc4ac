#include "pages/blueprint/property_panel/property_panel_page.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "foundation/service_registry.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/blocks/property_canvas_group_block.h"
#include "pages/blueprint/property_panel/blocks/property_connection_info.h"
#include "pages/blueprint/property_panel/blocks/property_connections_section.h"
#include "pages/blueprint/property_panel/blocks/property_node_info.h"
#include "pages/blueprint/property_panel/blocks/property_panel_header_tab.h"
#include "pages/blueprint/property_panel/param_editors/blueprint_param_section.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/blueprint/property_panel/runtime/project_runtime_tab.h"
#include "services/settings/config_service.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr int kContentPadding = 12;
constexpr int kBlockGap = 16;

}  // namespace

PropertyPanelPage::PropertyPanelPage(PropertyPanelController& panel, QWidget* parent)
    : KitWidget(parent), panel_(&panel) {
  setObjectName(QStringLiteral("property_panel"));
  build();
}

PropertyPanelPage::~PropertyPanelPage() {
  // The runtime tab's rows submit as they go; nothing may rebuild meanwhile.
  lifetime().release();
  delete runtime_;
  runtime_ = nullptr;
}

PropertyPanelHeaderTab* PropertyPanelPage::headerTab(BlueprintPropertyPanelTab tab) const {
  return tab == BlueprintPropertyPanelTab::runtime ? runtimeTabButton_ : propertyTab_;
}

void PropertyPanelPage::build() {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  column_->addWidget(buildHeader());
  column_->addSpacing(1);  // the divider, painted by the page
  column_->addWidget(buildPropertyMainContent(), 1);
  placeholder_ = new TextWidget({.text = QStringLiteral("select_node_or_connection"),
                                 .color = KitColorRole::secondaryText,
                                 .size = 13,
                                 .textAlign = TextAlign::center},
                                this);
  placeholder_->setObjectName(QStringLiteral("property_panel_placeholder"));
  column_->addWidget(placeholder_, 1, Qt::AlignCenter);

  const auto sync = [this](const auto&) { rebuild(); };
  BlueprintState& state = panel_->editor().state();
  panel_->activeTabValue().changes(sync, lifetime());
  state.selectedNodeId.changes(sync, lifetime());
  state.selectedNodeIds.changes(sync, lifetime());
  state.selectedConnectionId.changes(sync, lifetime());
  state.selectedCanvasGroupId.changes(sync, lifetime());
  state.activeBlueprintId.changes(sync, lifetime());
  // Every edit replaces the active document in the workspace list.
  BlueprintWorkspaceService& workspace = panel_->editor().workspaceService();
  workspace.versionValue().changes(sync, lifetime());
  workspace.documents().changes(sync, lifetime());
  // Schema titles and descriptions come in the catalog's language.
  if (kw::isRegistered<ConfigService>()) kw::find<ConfigService>().appLocaleId().changes(sync, lifetime());
  rebuild();
}

QWidget* PropertyPanelPage::buildHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("property_panel_header"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  propertyTab_ = new PropertyPanelHeaderTab(
      QStringLiteral("properties_panel"), [this] { panel_->switchBottomTab(BlueprintPropertyPanelTab::property); },
      header);
  runtimeTabButton_ = new PropertyPanelHeaderTab(
      QStringLiteral("runtime_config"), [this] { panel_->switchBottomTab(BlueprintPropertyPanelTab::runtime); },
      header);
  row->addWidget(propertyTab_, 1);
  row->addWidget(runtimeTabButton_, 1);
  return header;
}

QWidget* PropertyPanelPage::buildPropertyMainContent() {
  scroll_ = newKitVerticalScrollArea(this);
  scroll_->setObjectName(QStringLiteral("property_panel_scroll"));
  auto* content = new QWidget();
  contentColumn_ = new QVBoxLayout(content);
  contentColumn_->setContentsMargins(kContentPadding, kContentPadding, kContentPadding, kContentPadding);
  contentColumn_->setSpacing(kBlockGap);
  connectionInfo_ = new PropertyConnectionInfo(*panel_, content);
  nodeInfo_ = new PropertyNodeInfo(*panel_, content);
  paramSection_ = new BlueprintParamSection(*panel_, content);
  connectionsSection_ = new PropertyConnectionsSection(*panel_, content);
  for (QWidget* block : {static_cast<QWidget*>(connectionInfo_), static_cast<QWidget*>(nodeInfo_),
                         static_cast<QWidget*>(paramSection_), static_cast<QWidget*>(connectionsSection_)}) {
    block->hide();
    contentColumn_->addWidget(block);
  }
  contentColumn_->addStretch(1);
  scroll_->setWidget(content);
  return scroll_;
}

void PropertyPanelPage::rebuild() {
  // A block may store what it holds while it is updated (a note of the
  // node it was shown for), which asks for a rebuild in the middle of one.
  if (rebuilding_) {
    rebuildAgain_ = true;
    return;
  }
  rebuilding_ = true;
  do {
    rebuildAgain_ = false;
    rebuildOnce();
  } while (rebuildAgain_);
  rebuilding_ = false;
}

void PropertyPanelPage::rebuildOnce() {
  const bool runtime = panel_->activeTab() == BlueprintPropertyPanelTab::runtime;
  propertyTab_->setActive(!runtime);
  runtimeTabButton_->setActive(runtime);
  showRuntimeTab(runtime);
  if (!runtime) buildPropertyContent();
}

void PropertyPanelPage::showRuntimeTab(bool shown) {
  if (!shown) {
    if (runtime_) {
      // Deleted now, so its rows hand over what was typed.
      ProjectRuntimeTab* going = runtime_;
      runtime_ = nullptr;
      delete going;
    }
    return;
  }
  dropCanvasGroupBlock();
  scroll_->hide();
  placeholder_->hide();
  if (!runtime_) {
    runtime_ = new ProjectRuntimeTab(*panel_, this);
    column_->addWidget(runtime_, 1);
  }
  runtime_->show();
}

void PropertyPanelPage::buildPropertyContent() {
  const std::optional<BlueprintCanvasGroup> group = panel_->selectedCanvasGroup();
  const std::optional<BlueprintConnection> connection = panel_->selectedConnection();
  const BlueprintNodePtr node = panel_->selectedNode();
  const BlueprintNodeSchemaPtr schema = node ? panel_->selectedSchema() : nullptr;

  // A board wins unless a wire is selected; a node needs its schema; a wire
  // selected with a node only marks its row.
  if (group && !connection) {
    content_ = Content::canvasGroup;
  } else if (!node || !schema) {
    content_ = connection ? Content::connection : Content::placeholder;
  } else {
    content_ = Content::node;
  }

  if (content_ == Content::canvasGroup) {
    if (groupBlock_ && groupBlock_->groupId() != group->id) dropCanvasGroupBlock();
    if (!groupBlock_) {
      groupBlock_ = new PropertyCanvasGroupBlock(*panel_, *group, scroll_->widget());
      contentColumn_->insertWidget(0, groupBlock_);
    }
    groupBlock_->showGroup(*group);
    groupBlock_->show();
  } else {
    dropCanvasGroupBlock();
  }

  if (content_ == Content::connection) connectionInfo_->showConnection(*connection);
  connectionInfo_->setVisible(content_ == Content::connection);

  if (content_ == Content::node) {
    nodeInfo_->showNode(*schema, *node);
    paramSection_->showNode(*schema, *node);
    connectionsSection_->showConnections(node->id(), panel_->selectedNodeConnections(),
                                         panel_->editor().state().selectedConnectionId.current());
  }
  for (QWidget* block : {static_cast<QWidget*>(nodeInfo_), static_cast<QWidget*>(paramSection_),
                         static_cast<QWidget*>(connectionsSection_)}) {
    block->setVisible(content_ == Content::node);
  }

  const bool placeholder = content_ == Content::placeholder;
  placeholder_->setVisible(placeholder);
  scroll_->setVisible(!placeholder);
}

void PropertyPanelPage::dropCanvasGroupBlock() {
  if (!groupBlock_) return;
  // Later: its own delete button may be the one that made it go.
  PropertyCanvasGroupBlock* going = groupBlock_;
  groupBlock_ = nullptr;
  going->hide();
  going->deleteLater();
}

void PropertyPanelPage::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  if (change == KitChange::locale) rebuild();
}

void PropertyPanelPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), color(KitColorRole::pageBackground));
  if (propertyTab_) {
    const int y = propertyTab_->parentWidget()->geometry().bottom() + 1;
    p.fillRect(QRect(0, y, width(), 1), color(KitColorRole::raised));
  }
}

}  // namespace kw
