#include "jov_view_chart/core/visuals/jov_visual_node.h"

#include <utility>

namespace kw {

JovVisualNode::JovVisualNode(JovVisualNodeCommon common, JovVisualNodeBody body)
    : common_(std::move(common)), body_(std::move(body)) {
  if (std::holds_alternative<JovVisualBarColorNode>(body_)) common_.layer = JovVisualRenderLayer::overlay;
  if (std::holds_alternative<JovVisualTableNode>(body_)) common_.layer = JovVisualRenderLayer::annotation;
}

}  // namespace kw
