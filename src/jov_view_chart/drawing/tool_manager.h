#pragma once

#include "jov_view_chart/core/drawing/base_tool.h"
#include "jov_view_chart/core/drawing/drawing_object.h"

namespace kw {

// Turns a tool into the drawing it makes, by the tool's exact class, with
// every anchor at the pressed point and the frame's mapper.
class ToolManager {
 public:
  // A tool without a drawing of its own (RemoveObjectsTool, and for now the
  // text, note and price-note tools) yields a LineObject.
  static DrawingObject::Ptr createObject(const DrawingObject::MapperPtr& mapper, const BaseTool& tool, double index,
                                         double price);
  // Brush and highlighter: press and drag, armed after each stroke.
  static bool isStrokeTool(const BaseTool& tool);
};

}  // namespace kw
