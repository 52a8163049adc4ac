#include "pages/blueprint/index/graph/blueprint_canvas_group_edits.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace kw {
namespace {

const QString& kLeft = kBlueprintCanvasGroupEdgeLeft;
const QString& kTop = kBlueprintCanvasGroupEdgeTop;
const QString& kRight = kBlueprintCanvasGroupEdgeRight;
const QString& kBottom = kBlueprintCanvasGroupEdgeBottom;

bool movesLeft(BlueprintCanvasGroupResizeHandle h) {
  using H = BlueprintCanvasGroupResizeHandle;
  return h == H::left || h == H::topLeft || h == H::bottomLeft;
}
bool movesRight(BlueprintCanvasGroupResizeHandle h) {
  using H = BlueprintCanvasGroupResizeHandle;
  return h == H::right || h == H::topRight || h == H::bottomRight;
}
bool movesTop(BlueprintCanvasGroupResizeHandle h) {
  using H = BlueprintCanvasGroupResizeHandle;
  return h == H::top || h == H::topLeft || h == H::topRight;
}
bool movesBottom(BlueprintCanvasGroupResizeHandle h) {
  using H = BlueprintCanvasGroupResizeHandle;
  return h == H::bottom || h == H::bottomLeft || h == H::bottomRight;
}

}  // namespace

QString blueprintCanvasGroupPaletteColor(qsizetype existingCount) {
  // fixed colour: the colour a new group keeps in the blueprint's file
  static const std::array<QString, 6> palette{QStringLiteral("#2F80ED"), QStringLiteral("#27AE60"),
                                              QStringLiteral("#F2994A"), QStringLiteral("#EB5757"),
                                              QStringLiteral("#9B51E0"), QStringLiteral("#56CCF2")};
  return palette[static_cast<size_t>(std::max<qsizetype>(existingCount, 0)) % palette.size()];
}

QString blueprintCanvasGroupResizeHandleName(BlueprintCanvasGroupResizeHandle handle) {
  static const std::array<QString, 8> names{QStringLiteral("left"),       QStringLiteral("right"),
                                            QStringLiteral("top"),        QStringLiteral("bottom"),
                                            QStringLiteral("topLeft"),    QStringLiteral("topRight"),
                                            QStringLiteral("bottomLeft"), QStringLiteral("bottomRight")};
  return QStringLiteral("BlueprintCanvasGroupResizeHandle.") + names[static_cast<size_t>(handle)];
}

QHash<QString, double> blueprintCanvasGroupResizeStartEdges(const BlueprintCanvasGroup& group) {
  if (const std::optional<QRectF> frame = group.frameRect()) {
    return {{kLeft, frame->left()}, {kTop, frame->top()}, {kRight, frame->right()}, {kBottom, frame->bottom()}};
  }
  return {{kLeft, group.paddingLeft}, {kTop, group.paddingTop}, {kRight, group.paddingRight},
          {kBottom, group.paddingBottom}};
}

QHash<QString, double> resizedBlueprintCanvasGroupEdges(const QHash<QString, double>& edges,
                                                        BlueprintCanvasGroupResizeHandle handle, QPointF delta,
                                                        const std::optional<QRectF>& frame) {
  if (frame) {
    double left = edges.value(kLeft, frame->left());
    double top = edges.value(kTop, frame->top());
    double right = edges.value(kRight, frame->right());
    double bottom = edges.value(kBottom, frame->bottom());
    if (movesLeft(handle)) left = std::min(left + delta.x(), right - kBlueprintCanvasGroupMinFrameSize);
    if (movesRight(handle)) right = std::max(right + delta.x(), left + kBlueprintCanvasGroupMinFrameSize);
    if (movesTop(handle)) top = std::min(top + delta.y(), bottom - kBlueprintCanvasGroupMinFrameSize);
    if (movesBottom(handle)) bottom = std::max(bottom + delta.y(), top + kBlueprintCanvasGroupMinFrameSize);
    return {{kLeft, left}, {kTop, top}, {kRight, right}, {kBottom, bottom}};
  }
  // Without a frame the handles widen or narrow the margins around the members.
  double left = edges.value(kLeft, 20);
  double top = edges.value(kTop, 42);
  double right = edges.value(kRight, 20);
  double bottom = edges.value(kBottom, 20);
  if (movesLeft(handle)) left = std::max(left - delta.x(), kBlueprintCanvasGroupMinPadding);
  if (movesRight(handle)) right = std::max(right + delta.x(), kBlueprintCanvasGroupMinPadding);
  if (movesTop(handle)) top = std::max(top - delta.y(), kBlueprintCanvasGroupMinTopPadding);
  if (movesBottom(handle)) bottom = std::max(bottom + delta.y(), kBlueprintCanvasGroupMinPadding);
  return {{kLeft, left}, {kTop, top}, {kRight, right}, {kBottom, bottom}};
}

}  // namespace kw
