#pragma once
// A property panel's editors over the real editor controller: a window with
// the editors and a spare field to move the focus to, rebuilt as the panel
// is, on every document change, property update and selection change.

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"
#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace kw::test {

class ParamEditorFixture : public BlueprintCanvasFixture {
 protected:
  void TearDown() override {
    subscriptions.release();
    window.reset();
    panel.reset();
    BlueprintCanvasFixture::TearDown();
  }

  // Opens the nodes, selects `selected` and shows what `build` puts in the window.
  void openPanel(BlueprintNodeList nodes, const QString& selected,
                 const std::function<QWidget*(QWidget*)>& build) {
    openDocuments({editorDocument(QStringLiteral("bp"), std::move(nodes))});
    panel = std::make_unique<PropertyPanelController>(*controller);
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->addWidget(build(window.get()));
    elsewhere = new QLineEdit(window.get());
    column->addWidget(elsewhere);
    window->resize(360, 900);
    controller->updates().subscribe(
        [this](const QSet<QString>& ids) {
          if (ids.contains(BlueprintController::kProperty)) rebuild();
        },
        subscriptions);
    controller->workspaceService().documents().changes([this](const auto&) { rebuild(); }, subscriptions);
    controller->state().selectedNodeId.changes([this](const std::optional<QString>&) { rebuild(); }, subscriptions);
    controller->selectNode(selected);
    rebuild();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
  }

  // What the page does on each update: the editors shown anew.
  virtual void rebuild() = 0;

  static void focus(InputWidget& field) {
    field.editor()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(field.focusNode()->hasFocus());
  }
  void leave() {
    elsewhere->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
  }
  static void type(InputWidget& field, const QString& text) { QTest::keyClicks(field.editor(), text); }

  Value paramsOf(const QString& nodeId) const { return controller->nodeById(nodeId)->params(); }
  int undoDepth() { return controller->graphEdit().history().undoDepth().current(); }

  ScopedLocale locale{kLocaleEnUs};
  std::unique_ptr<PropertyPanelController> panel;
  std::unique_ptr<QWidget> window;
  QLineEdit* elsewhere = nullptr;
  Lifetime subscriptions;
};

}  // namespace kw::test
