#include "pages/blueprint/index/blueprint_scene_patch.h"

namespace kw::blueprint_scene_patch {

Value mergeChartVisualScenePatch(const Value& current, const Value&) { return current; }
Value mutableSceneMapList(Value&, const QString&) { return Value::list(); }
Value deepCloneJsonLike(const Value& value) { return value.deepCopy(); }
std::vector<double> toDoubleList(const Value&) { return {}; }
std::vector<qint64> toIntList(const Value&) { return {}; }

}  // namespace kw::blueprint_scene_patch
