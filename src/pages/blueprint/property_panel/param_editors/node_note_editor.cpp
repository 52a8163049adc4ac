#include "pages/blueprint/property_panel/param_editors/node_note_editor.h"

namespace kw {

NodeNoteEditor::NodeNoteEditor(QWidget* parent) : KitWidget(parent) {}

NodeNoteEditor::~NodeNoteEditor() = default;

void NodeNoteEditor::showNode(const QString&, const QString&, KitAction<QString>) {}

}  // namespace kw
