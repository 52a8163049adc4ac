#include "pages/window/blueprint_trade_mount/blueprint_mount_param_values.h"

namespace kw {

bool isMountColorParam(const BlueprintParamSchema&) { return false; }

QString trimBlueprintTrailingZeros(const QString& text) { return text; }

std::optional<IconGlyph> resolveMountShapeIconData(const QString&) { return std::nullopt; }

}  // namespace kw
