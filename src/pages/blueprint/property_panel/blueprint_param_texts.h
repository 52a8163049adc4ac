#pragma once
// What the property panel shows of a parameter value: its text, the shown
// text and note of an option, the help line under an editor. Keys compare
// trimmed and lower-cased; values compare exactly.

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

class QWidget;

namespace kw {

// The empty text for no value; numbers plainly, without trailing zeros.
QString formatBlueprintParamDisplayText(const BlueprintParamSchema& param, const Value& value);
// The description, else the fallback, with the chosen option's note.
QString resolveBlueprintParamHelpText(const BlueprintParamSchema& param, const QString& valueText);
QString resolveBlueprintGenericParamDescription(const BlueprintParamSchema& param);
QString resolveBlueprintOptionNote(const BlueprintParamSchema& param, const QString& valueText);
QString resolveBlueprintPaneOptionNote(const QString& valueText);
QString resolveBlueprintLayerOptionNote(const QString& valueText);
std::optional<QString> resolveBlueprintShapeGlyph(const QString& valueText);
QString resolveBlueprintOptionDisplayText(const BlueprintParamSchema& param, const QString& valueText);
// A small icon for a shape icon value, owned by the caller; null otherwise.
inline constexpr double kShapeIconPreviewSize = 16;
QWidget* buildBlueprintShapeIconPreview(const BlueprintParamSchema& param, const QString& valueText,
                                        QWidget* parent = nullptr);

// The editor a parameter gets, by its type: a colour parameter its colour
// field, a select without options a notice.
enum class BlueprintParamEditorKind { toggle, noOptions, select, number, color, text };
BlueprintParamEditorKind blueprintParamEditorKind(const BlueprintParamSchema& param);

// What a select or a switch shows for a stored display text: an unknown
// option becomes the first one, a switch is "true" or "false".
QString shownBlueprintParamValue(const BlueprintParamSchema& param, const QString& displayText);

}  // namespace kw
