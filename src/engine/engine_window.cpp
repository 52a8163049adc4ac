#include "engine/engine_window.h"

#include "engine/ui_engine.h"

#include <QVBoxLayout>
#include <QWidget>

namespace kw {
namespace {

int logicalPixels(double value) { return value > 0 ? qRound(value) : 0; }

}  // namespace

void applyEngineWindowRequest(QWidget* window, const EngineWindowRequest& request) {
  if (!window) return;
  window->setWindowTitle(request.title);
  if (request.constraints) {
    const QSizeF& min = request.constraints->minSize;
    window->setMinimumSize(logicalPixels(min.width()), logicalPixels(min.height()));
    if (const auto& max = request.constraints->maxSize) {
      window->setMaximumSize(logicalPixels(max->width()), logicalPixels(max->height()));
    } else {
      window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
  } else {
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (request.preferredSize.isValid() && !request.preferredSize.isEmpty()) {
    window->resize(logicalPixels(request.preferredSize.width()), logicalPixels(request.preferredSize.height()));
  }
}

EngineView* createEngineWindow(UiEngine& engine, const EngineWindowRequest& request) {
  const Qt::WindowFlags flags = request.kind == EngineWindowKind::dialog ? Qt::Dialog : Qt::Window;
  auto* window = new QWidget(nullptr, flags);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  EngineView* view = engine.createView(window);
  layout->addWidget(view);
  return view;
}

}  // namespace kw
