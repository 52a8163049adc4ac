#pragma once
// The canvas body over the real editor controller (the controller fixture's
// workspace, catalog and manual time), shown offscreen at a fixed size.

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_body.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_connection_lines.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"

#include <QApplication>
#include <QKeyEvent>

#include <memory>

namespace kw::test {

class BlueprintCanvasFixture : public BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    // Whether Space is held is the process's (the canvas' own key tracker):
    // a test before this one that pressed it and never let go would turn
    // every drag here into a pan.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(qApp, &release);
  }
  void TearDown() override {
    body.reset();
    canvas.reset();
    ticker.reset();
    BlueprintControllerFixture::TearDown();
  }

  // Opens the documents (the first active) and shows a body of `size`.
  BlueprintCanvasBody& showCanvas(std::vector<BlueprintDocumentPtr> documents, QSize size = QSize(1200, 800)) {
    openDocuments(std::move(documents));
    canvas = std::make_unique<BlueprintCanvasController>(*controller);
    ticker = std::make_unique<DashFlowTicker>(*time, *time);
    body = std::make_unique<BlueprintCanvasBody>(*canvas, *ticker, nullptr);
    body->resize(size);
    body->show();
    QApplication::processEvents();
    return *body;
  }

  // Runs what the controller left for the next frame (drag and pan flushes).
  void nextFrame() { time->advance(0); }

  std::unique_ptr<BlueprintCanvasController> canvas;
  std::unique_ptr<DashFlowTicker> ticker;
  std::unique_ptr<BlueprintCanvasBody> body;
};

}  // namespace kw::test
