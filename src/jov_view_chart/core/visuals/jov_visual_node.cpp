/*
 * Settles a node's paint layer once at construction and finds its list's identity by probing
 * member names at compile time.
 */
#include "jov_view_chart/core/visuals/jov_visual_node.h"

#include <utility>

namespace kw {

JovVisualNode::JovVisualNode(JovVisualNodeCommon common, JovVisualNodeBody body)
    : common_(std::move(common)), body_(std::move(body)) {
  // Corrected in the stored copy, so layer() needs no check of the kind.
  if (std::holds_alternative<JovVisualBarColorNode>(body_)) common_.layer = JovVisualRenderLayer::overlay;
  if (std::holds_alternative<JovVisualTableNode>(body_)) common_.layer = JovVisualRenderLayer::annotation;
}

const void* JovVisualNode::listIdentity() const {
  return std::visit(
      [](const auto& kind) -> const void* {
        // A new kind whose list has a name not probed here compiles but gives null.
        if constexpr (requires { kind.points.identity(); }) return kind.points.identity();
        if constexpr (requires { kind.items.identity(); }) return kind.items.identity();
        if constexpr (requires { kind.lines.identity(); }) return kind.lines.identity();
        if constexpr (requires { kind.levels.identity(); }) return kind.levels.identity();
        if constexpr (requires { kind.boxes.identity(); }) return kind.boxes.identity();
        if constexpr (requires { kind.spans.identity(); }) return kind.spans.identity();
        // Tables end here, but a default-constructed list also gives null.
        return nullptr;
      },
      body_);
}

}  // namespace kw
