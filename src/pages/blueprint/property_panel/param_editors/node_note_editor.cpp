#include "pages/blueprint/property_panel/param_editors/node_note_editor.h"

#include "foundation/scheduler.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/blueprint/property_panel/panel_text_fields.h"

#include <QVBoxLayout>

namespace kw {

NodeNoteEditor::NodeNoteEditor(QWidget* parent)
    : PropertyPanelBlock(parent),
      controller_(std::make_unique<InputTextController>()),
      focus_(std::make_unique<InputFocusNode>()) {
  setObjectName(QStringLiteral("node_note_editor"));
  submit_ = std::make_unique<DelayedTextSubmit>(*controller_, *focus_, QString(), DelayedTextSubmit::Action());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  InputWidgetOptions options;
  options.type = InputWidgetType::textBorder;
  options.controller = controller_.get();
  options.focusNode = focus_.get();
  options.hintText = QStringLiteral("enter_node_remark_optional");
  options.onChanged = [this](const QString&) { submit_->textChanged(); };
  options.onSubmitted = [this](const QString&) { submit_->submit(); };
  field_ = new InputWidget(std::move(options), this);
  column->addWidget(field_);
}

NodeNoteEditor::~NodeNoteEditor() {
  runDeferredWrites();
  // Submits what is pending while the field's text is still there.
  submit_.reset();
}

bool NodeNoteEditor::hasPendingSubmit() const { return submit_->hasPending(); }

void NodeNoteEditor::runDeferredWrites() {
  std::vector<std::function<void()>> writes = std::move(deferredWrites_);
  deferredWrites_.clear();
  for (const std::function<void()>& write : writes) write();
}

void NodeNoteEditor::showNode(const QString& nodeId, const QString& note, KitAction<QString> onChanged) {
  const DelayedTextSubmit::Action action = [onChanged](const QString& text) { onChanged(text); };
  if (nodeId != nodeId_) {
    submit_->cancelPending();
    const QString text = controller_->text();
    const QString trimmed = text.trimmed();
    if (!nodeId_.isEmpty() && trimmed != submit_->lastSubmitted()) {
      submit_->setLastSubmitted(trimmed);
      // The previous node's action after the current frame, so the
      // selection change finishes first; never the new node's.
      deferredWrites_.push_back([previous = previousAction_, text] {
        if (previous) previous(text);
      });
      const LifetimeGuard guard = lifetime().guard();
      scheduler().post([this, guard] {
        if (guard) runDeferredWrites();
      });
    }
    nodeId_ = nodeId;
    previousAction_ = action;
    submit_->setAction(action);
    submit_->setLastSubmitted(note.trimmed());
    controller_->setText(note);
    return;
  }
  previousAction_ = action;
  submit_->setAction(action);
  submit_->setLastSubmitted(note.trimmed());
  syncUnfocusedFieldText(*controller_, *focus_, note);
}

}  // namespace kw
