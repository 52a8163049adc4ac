#pragma once
// Small value rules of blueprint parameters, shared by the editor's panels
// and the trade-mount window.

#include "blueprint_core/models/blueprint_node_schema.h"
#include "kit/widgets/icons/icon_glyph.h"

#include <QString>

#include <optional>

namespace kw {

// A text parameter whose key (trimmed, lower-cased) holds "color" or whose
// trimmed label holds "颜色".
bool isMountColorParam(const BlueprintParamSchema& param);

// Trailing zeros and then a trailing point of a decimal text go; a text
// with an exponent, or without a point, stays as it is.
QString trimBlueprintTrailingZeros(const QString& text);

// The icon of one of the chart's shape icon names ("flag_sharp",
// "circle_sharp", ...); none for any other name.
std::optional<IconGlyph> resolveMountShapeIconData(const QString& name);

}  // namespace kw
