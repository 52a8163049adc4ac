#include "pages/blueprint/property_panel/blocks/property_node_info.h"

#include "common/i18n/translation.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/blocks/selectable_info_text.h"
#include "pages/blueprint/property_panel/param_editors/node_note_editor.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kw {

PropertyNodeInfo::PropertyNodeInfo(PropertyPanelController& panel, QWidget* parent)
    : PropertyPanelBlock(parent), panel_(&panel) {
  setObjectName(QStringLiteral("property_node_info"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // Catalog texts arrive translated.
  title_ =
      new TextWidget({.literal = true, .color = KitColorRole::strongText, .size = 15, .weight = QFont::Bold}, this);
  column->addWidget(title_);
  description_ = new TextWidget({.literal = true, .color = KitColorRole::secondaryText, .size = 12}, this);
  column->addWidget(description_);
  nodeId_ = buildSelectableInfoText(QString(), this);
  nodeId_->setObjectName(QStringLiteral("property_node_id_line"));
  column->addWidget(nodeId_);
  schemaId_ = buildSelectableInfoText(QString(), this);
  schemaId_->setObjectName(QStringLiteral("property_schema_id_line"));
  column->addWidget(schemaId_);
  column->addSpacing(4);
  column->addWidget(
      new TextWidget({.text = QStringLiteral("node_remark"), .color = KitColorRole::bodyText, .size = 12}, this));
  note_ = new NodeNoteEditor(this);
  column->addWidget(note_);
  column->addSpacing(4);
  delete_ =
      new ButtonWidget(ButtonWidget::secondary(QStringLiteral("delete_node"), [this] { panel_->removeSelectedNode(); },
                                               {.height = kButtonHeight}),
                       this);
  column->addWidget(delete_, 0, Qt::AlignLeft);
}

PropertyNodeInfo::~PropertyNodeInfo() = default;

void PropertyNodeInfo::showNode(const BlueprintNodeSchema& schema, const BlueprintNodeInstance& node) {
  TextWidgetOptions title = title_->options();
  title.text = schema.title;
  title_->setOptions(std::move(title));
  TextWidgetOptions description = description_->options();
  description.text = schema.description;
  description_->setOptions(std::move(description));
  setSelectableInfoText(*nodeId_, kw::tr(QStringLiteral("node_id_label"), {{QStringLiteral("id"), node.id()}}));
  setSelectableInfoText(*schemaId_, kw::tr(QStringLiteral("schema_id_label"), {{QStringLiteral("id"), schema.id}}));
  const QString nodeId = node.id();
  note_->showNode(nodeId, panel_->nodeNoteOf(nodeId),
                  [panel = panel_, nodeId](const QString& text) { panel->setNodeNote(nodeId, text); });
}

}  // namespace kw
