#pragma once
// What one node card shows, decided when the canvas frame is built: the
// painter draws it and the card gestures read its rows.

#include "blueprint_core/models/blueprint_connection.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

struct CanvasPortRowModel {
  std::optional<BlueprintPortSchema> input;
  std::optional<BlueprintPortSchema> output;
  // The parameter that gives the input a constant on the card, with the
  // field's initial text; none when the row has no field.
  std::optional<QString> inlineConstParamKey;
  QString inlineConstText;
  QColor inputDotColor;
  QColor outputDotColor;
  bool inputDotFilled = false;
  bool outputDotFilled = false;
  bool inputHighlighted = false;
  bool inputConnectable = false;
  bool outputConnectable = false;
  bool outputHovered = false;
  bool outputPendingSource = false;
  // The port's one wire of its flow kind; none for none or several.
  std::optional<BlueprintConnection> singleInputConnection;
  std::optional<BlueprintConnection> singleOutputConnection;
};

struct BlueprintNodeCardModel {
  BlueprintNodePtr node;
  BlueprintNodeSchemaPtr schema;  // null when the catalog does not know the type
  QRectF box;                     // canvas units, at the stored position
  double titleHeight = 36;
  QString title;
  QString note;  // trimmed
  bool selected = false;
  bool compileError = false;
  double opacity = 1;
  std::vector<CanvasPortRowModel> rows;
};

}  // namespace kw
