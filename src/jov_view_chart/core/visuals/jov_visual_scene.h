#pragma once

#include "jov_view_chart/core/visuals/jov_visual_node.h"
#include "jov_view_chart/core/visuals/jov_visual_scene_trim.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

struct JovVisualLayer {
  QString id{};
  std::optional<QString> label{};  // absent when empty
  // A hidden layer contributes no node to anything.
  bool visible = true;
  int zIndex = 0;  // primary sort key of all its nodes, smaller first
  std::vector<JovVisualNodePtr> nodes{};
};

// Where the items of one list of a scene came from: `count` items from place
// `at` of the list are, one for one, equal to the items from place `from` of
// a list of an earlier scene (held weakly: it may be gone). A controller that
// showed the earlier list keeps what it resolved of those items.
struct JovVisualListOrigin {
  const void* list = nullptr;         // the list's identity, in this scene
  std::weak_ptr<const void> earlier;  // the earlier list's storage
  size_t at = 0;
  size_t from = 0;
  size_t count = 0;
  // The earlier list passed JovVisualSceneLimits unchanged, so the run
  // passes them too.
  bool earlierWithinLimits = false;
};

struct JovVisualScene;
using JovVisualScenePtr = std::shared_ptr<const JovVisualScene>;

// What a strategy wants drawn over the candles, immutable; a new scene
// replaces the old one whole.
struct JovVisualScene {
  std::vector<JovVisualLayer> layers{};
  // Set only by JovVisualSceneLimits on scenes it made: what the limits
  // changed on the way here. Such a scene is within them as it stands.
  std::optional<JovVisualSceneTrim> limited{};
  // What its maker knows of where its lists' items came from.
  std::vector<JovVisualListOrigin> origins{};

  // The scene with no layers, one shared object.
  static const JovVisualScenePtr& empty() {
    static const JovVisualScenePtr scene = std::make_shared<const JovVisualScene>();
    return scene;
  }
};

}  // namespace kw
