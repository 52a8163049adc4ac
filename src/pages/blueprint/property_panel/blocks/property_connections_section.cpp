#include "pages/blueprint/property_panel/blocks/property_connections_section.h"

#include "common/i18n/translation.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"

#include <QVBoxLayout>

namespace kw {

PropertyConnectionsSection::PropertyConnectionsSection(PropertyPanelController& panel, QWidget* parent)
    : PropertyPanelBlock(parent), panel_(&panel) {
  setObjectName(QStringLiteral("property_connections_section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  heading_ =
      new TextWidget({.literal = true, .color = KitColorRole::strongText, .size = 13, .weight = QFont::DemiBold}, this);
  column->addWidget(heading_);
  empty_ = new TextWidget(
      {.text = QStringLiteral("current_node_no_connections"), .color = KitColorRole::secondaryText, .size = 12}, this);
  column->addWidget(empty_);
  tileColumn_ = new QVBoxLayout();
  tileColumn_->setContentsMargins(0, 0, 0, 0);
  tileColumn_->setSpacing(6);
  column->addLayout(tileColumn_);
}

PropertyConnectionsSection::~PropertyConnectionsSection() = default;

void PropertyConnectionsSection::showConnections(const QString& nodeId, const BlueprintConnectionList& connections,
                                                 const std::optional<QString>& selectedConnectionId) {
  TextWidgetOptions heading = heading_->options();
  heading.text = kw::tr(QStringLiteral("connection_relation_count"),
                        {{QStringLiteral("count"), QString::number(connections.size())}});
  heading_->setOptions(std::move(heading));
  empty_->setVisible(connections.empty());

  const ConnectionNodeTitle titleOf = [this](const QString& id) {
    const BlueprintNodeSchemaPtr schema = panel_->schemaByNodeId(id);
    return schema ? schema->title : id;
  };
  while (pool_.size() < connections.size()) {
    auto* tile = new detail::ConnectionTile({.onTap = [this](const QString& id) { panel_->selectConnection(id); },
                                             .onDelete = [this](const QString& id) { panel_->removeConnection(id); }},
                                            this);
    tileColumn_->addWidget(tile);
    pool_.push_back(tile);
  }
  for (size_t i = 0; i < pool_.size(); ++i) {
    detail::ConnectionTile* tile = pool_[i];
    if (i < connections.size()) {
      const BlueprintConnection& connection = connections[i];
      tile->showConnection(connection, nodeId, selectedConnectionId && *selectedConnectionId == connection.id, titleOf);
      tile->show();
    } else {
      tile->hide();
    }
  }
  shown_ = connections.size();
}

std::vector<detail::ConnectionTile*> PropertyConnectionsSection::tiles() const {
  return {pool_.begin(), pool_.begin() + static_cast<std::ptrdiff_t>(shown_)};
}

}  // namespace kw
