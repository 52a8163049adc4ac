#include "pages/blueprint/property_panel/blocks/property_connection_info.h"

#include "blueprint_core/models/blueprint_enums.h"
#include "common/i18n/translation.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/blocks/property_connection_tile.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kw {

PropertyConnectionInfo::PropertyConnectionInfo(PropertyPanelController& panel, QWidget* parent)
    : PropertyPanelBlock(parent), panel_(&panel) {
  setObjectName(QStringLiteral("property_connection_info"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  column->addWidget(new TextWidget({.text = QStringLiteral("connection_info"),
                                    .color = KitColorRole::strongText,
                                    .size = 14,
                                    .weight = QFont::DemiBold},
                                   this));
  type_ = new TextWidget({.literal = true, .color = KitColorRole::bodyText, .size = 12}, this);
  column->addWidget(type_);
  endpoints_ = new TextWidget({.literal = true, .color = KitColorRole::bodyText, .size = 12}, this);
  column->addWidget(endpoints_);
  column->addSpacing(4);
  delete_ = new ButtonWidget(
      ButtonWidget::secondary(QStringLiteral("delete_connection"), [this] { panel_->removeConnection(connectionId_); },
                              {.height = kButtonHeight}),
      this);
  column->addWidget(delete_, 0, Qt::AlignLeft);
}

PropertyConnectionInfo::~PropertyConnectionInfo() = default;

void PropertyConnectionInfo::showConnection(const BlueprintConnection& connection) {
  connectionId_ = connection.id;
  TextWidgetOptions type = type_->options();
  type.text = kw::tr(QStringLiteral("connection_type"), {{QStringLiteral("type"), label(connection.flowKind)}});
  type_->setOptions(std::move(type));
  TextWidgetOptions endpoints = endpoints_->options();
  endpoints.text = connectionEndpointsText(connection, [this](const QString& nodeId) {
    const BlueprintNodeSchemaPtr schema = panel_->schemaByNodeId(nodeId);
    return schema ? schema->title : QStringLiteral("-");
  });
  endpoints_->setOptions(std::move(endpoints));
}

void PropertyConnectionInfo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color(KitColorRole::inputFill), 1));
  p.setBrush(color(KitColorRole::panelBackground));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace kw
