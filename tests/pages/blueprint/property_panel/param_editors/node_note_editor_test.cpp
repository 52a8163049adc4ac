/*
 * Drives a NodeNoteEditor with real key and focus events and checks when the typed text reaches
 * the node's note and how many undo steps that costs. The fixture calls rebuild() on document,
 * property and selection changes, and each call shows the selected node's note anew. Time moves
 * only through the test clock and nextFrame(), so a pending submit can be observed before it is
 * written.
 */
#include "pages/blueprint/property_panel/param_editors/node_note_editor.h"
#include "pages/blueprint/property_panel/param_editors/param_editor_test_support.h"
#include "pages/blueprint/property_panel/panel_text_fields.h"

#include <utility>

namespace kw::test {
namespace {

class PropertyPanelNoteEditorTest : public ParamEditorFixture {
 protected:
  void open(const QString& firstNote = {}, const QString& secondNote = {}) {
    openPanel({placedNode("a", "indicator.sma", {}, firstNote), placedNode("b", "indicator.sma", {}, secondNote)},
              QStringLiteral("a"), [this](QWidget* parent) {
                editor = new NodeNoteEditor(parent);
                return editor;
              });
  }
  // The callback captures the node's id, not the selection, so text typed for "a" still goes to
  // "a" once "b" is selected.
  void rebuild() override {
    const BlueprintNodePtr node = controller->selectedNode();
    if (!editor || !node) return;
    PropertyPanelController* shown = panel.get();
    const QString id = node->id();
    editor->showNode(id, node->note(), [shown, id](const QString& text) { shown->setNodeNote(id, text); });
  }
  InputWidget& field() const { return *editor->field(); }
  QString noteOf(const QString& id) const { return controller->nodeNoteOf(id); }

  NodeNoteEditor* editor = nullptr;
};

TEST_F(PropertyPanelNoteEditorTest, ANoteIsSubmittedAPauseAfterTheLastKey) {
  open();
  focus(field());
  type(field(), "ab");
  time->advance(DelayedTextSubmit::kPauseMs - 1);
  type(field(), "c");
  // The "c" restarts the pause: nearly two pauses have passed since "ab", yet the note stays empty
  // until one more millisecond completes the pause after "c".
  time->advance(DelayedTextSubmit::kPauseMs - 1);
  EXPECT_EQ(noteOf("a"), "");
  time->advance(1);
  EXPECT_EQ(noteOf("a"), "abc");
  EXPECT_EQ(undoDepth(), 1);
  EXPECT_FALSE(editor->hasPendingSubmit());
}

TEST_F(PropertyPanelNoteEditorTest, EnterAndLeavingSubmitAtOnceAndLeavingAgainWritesNothing) {
  open();
  focus(field());
  type(field(), "first");
  QTest::keyClick(field().editor(), Qt::Key_Return);
  EXPECT_EQ(noteOf("a"), "first");
  EXPECT_FALSE(editor->hasPendingSubmit());
  type(field(), " more ");
  leave();
  // "first" plus " more " is stored without its trailing space, as the second undo step after the
  // one from Enter.
  EXPECT_EQ(noteOf("a"), "first more");
  EXPECT_EQ(undoDepth(), 2);
  focus(field());
  leave();
  time->advance(DelayedTextSubmit::kPauseMs);
  EXPECT_EQ(undoDepth(), 2);
}

TEST_F(PropertyPanelNoteEditorTest, ANoteTypedBeforeTheSelectionMovesLandsOnTheFirstNode) {
  open({}, QStringLiteral("second's"));
  focus(field());
  type(field(), "for a");
  controller->selectNode(QStringLiteral("b"));
  EXPECT_EQ(field().text(), "second's");
  // "second's" has 8 characters, so the caret sits at the end of the new text.
  EXPECT_EQ(field().controller()->value().selectionExtent, 8);
  EXPECT_EQ(noteOf("a"), "");  // right after the current frame
  nextFrame();
  EXPECT_EQ(noteOf("a"), "for a");
  EXPECT_EQ(noteOf("b"), "second's");
  time->advance(DelayedTextSubmit::kPauseMs);
  EXPECT_EQ(noteOf("b"), "second's");
  EXPECT_EQ(undoDepth(), 1);
}

TEST_F(PropertyPanelNoteEditorTest, AnUndoShowsInTheUnfocusedFieldAndIsNotWrittenBack) {
  open(QStringLiteral("old"));
  focus(field());
  type(field(), "!");
  leave();
  EXPECT_EQ(noteOf("a"), "old!");
  controller->undoGraphEdit();
  EXPECT_EQ(noteOf("a"), "old");
  EXPECT_EQ(field().text(), "old");
  focus(field());
  leave();
  EXPECT_EQ(noteOf("a"), "old");
}

TEST_F(PropertyPanelNoteEditorTest, AnEditorThatGoesAwayHandsOverWhatIsPending) {
  open();
  focus(field());
  type(field(), "kept");
  // Clearing the member first makes rebuild() return early instead of calling showNode() on an
  // editor that is being destroyed.
  NodeNoteEditor* gone = std::exchange(editor, nullptr);  // the write rebuilds the panel
  delete gone;
  EXPECT_EQ(noteOf("a"), "kept");
  time->advance(DelayedTextSubmit::kPauseMs);
  EXPECT_EQ(undoDepth(), 1);
}

}  // namespace
}  // namespace kw::test
