#pragma once
// How one node card's model is decided from the frame and the connection
// rules, and the small colour and text rules the card shares.

#include "kit/style/kit_palette.h"
#include "kit/style/screen_colors.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kw {

class BlueprintCanvasController;

inline constexpr QRgb kCardConnectableColor = kitDarkRgb(KitColorRole::signalGood);
inline constexpr QRgb kCardRiskAccentColor = kNodeTitleRisk;
inline constexpr QRgb kCardInlineConstWireColor = kWireInlineConst;

// Red for a risk node's data outputs and an order (or function) node's data
// "riskInputs"; none otherwise.
std::optional<QColor> resolveBlueprintPortAccentColor(const BlueprintNodeSchema* schema,
                                                       const BlueprintPortSchema* inputPort,
                                                       const BlueprintPortSchema* outputPort);

// A decimal number, blanks around ignored; none for anything else.
std::optional<double> parseInlineConstInput(const QString& text);

// Whether the node can take part in the pending connection (true with none).
bool isNodeConnectableDuringPending(BlueprintCanvasController& canvas, const BlueprintNodeInstance& node,
                                    const BlueprintNodeSchema* schema,
                                    const std::optional<BlueprintPendingConnection>& pending);

// The card of one node under the frame's snapshot (its derived sets
// included); `schema` may be null.
BlueprintNodeCardModel buildNodeCardModel(BlueprintCanvasController& canvas, const BlueprintCanvasFrame& frame,
                                          const BlueprintNodePtr& node, const BlueprintNodeSchemaPtr& schema);

// Where a row's inline constant field lies, in canvas units at the card's
// stored position: 40 x 28, at the right end of the input half.
inline constexpr double kInlineConstFieldWidth = 40;
inline constexpr double kInlineConstFieldHeight = 28;
QRectF inlineConstFieldRect(const BlueprintNodeCardModel& card, int rowIndex);

// The note line of a card with a note, in canvas units at its stored
// position; the painter draws the note there.
QRectF noteLineRect(const BlueprintNodeCardModel& card);
// The full note of the topmost card whose note line lies under the canvas
// point, as an escaped rich-text tooltip (a note is plain text); none
// elsewhere.
std::optional<QString> resolveNoteTooltipAt(const BlueprintCanvasFrame& frame, QPointF point, QPointF dragOffset,
                                            const QSet<QString>& dragIds);

// The title bar's category look: the SVG path ("" for none) and the
// gradient colour (opaque).
QString resolveNodeTitleIcon(const BlueprintNodeSchema* schema);
QColor resolveNodeTitleGradientColor(const BlueprintNodeSchema* schema);

}  // namespace kw
