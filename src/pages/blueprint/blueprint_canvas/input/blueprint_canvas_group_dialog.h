#pragma once
// The dialog that renames and recolours a canvas group.

#include "blueprint_core/models/blueprint_canvas_group.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace kw {

class BlueprintCanvasController;

// Opens over `context` (else the application's navigation context; with
// neither nothing opens) and completes when it closes. Save writes the
// trimmed title (the old one when it is empty) and the colour as
// "#AARRGGBB"; cancel changes nothing.
QCoro::Task<void> showEditGroupDialog(BlueprintCanvasController* canvas, BlueprintCanvasGroup group, QWidget* context);

}  // namespace kw
