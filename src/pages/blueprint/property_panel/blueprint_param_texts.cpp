#include "pages/blueprint/property_panel/blueprint_param_texts.h"

namespace kw {

QString formatBlueprintParamDisplayText(const BlueprintParamSchema&, const Value& value) {
  return value.isNull() ? QString() : value.toString();
}
QString resolveBlueprintParamHelpText(const BlueprintParamSchema&, const QString&) { return {}; }
QString resolveBlueprintGenericParamDescription(const BlueprintParamSchema&) { return {}; }
QString resolveBlueprintOptionNote(const BlueprintParamSchema&, const QString&) { return {}; }
QString resolveBlueprintPaneOptionNote(const QString&) { return {}; }
QString resolveBlueprintLayerOptionNote(const QString&) { return {}; }
std::optional<QString> resolveBlueprintShapeGlyph(const QString&) { return std::nullopt; }
QString resolveBlueprintOptionDisplayText(const BlueprintParamSchema&, const QString& valueText) { return valueText; }
QWidget* buildBlueprintShapeIconPreview(const BlueprintParamSchema&, const QString&, QWidget*) { return nullptr; }
QString shownBlueprintParamValue(const BlueprintParamSchema&, const QString& displayText) { return displayText; }

}  // namespace kw
