/*
 * Maps each scene kind to its member name, key and default title through one constant table. The
 * enum value is the row index, so createOrder, value 4, reads the fifth row, and rows must stay in
 * the enum's order.
 */
#include "windowing/models/app_window_scene_type.h"

namespace kw {
namespace {

struct SceneInfo {
  const char* name;
  const char* key;
  const char16_t* title;
};

// Indexed by the enum's value.
constexpr SceneInfo kScenes[] = {
    {"main", "main", u"主窗口"},
    {"placeholder", "placeholder", u"空闲窗口"},
    {"settings", "settings", u"设置窗口"},
    {"depth", "depth", u"深度窗口"},
    {"createOrder", "create_order", u"创建订单窗口"},
    {"blueprintTradeMount", "blueprint_trade_mount", u"蓝图挂载窗口"},
    {"blueprintsOrderRecord", "blueprints_order_record", u"蓝图订单记录窗口"},
    {"blueprintProjectParameter", "blueprint_project_parameter", u"蓝图参数窗口"},
    {"chart", "chart", u"图表窗口"},
    {"backtest", "backtest", u"回测窗口"},
    {"market", "market", u"市场窗口"},
    {"account", "account", u"账户窗口"},
    {"debug", "debug", u"调试窗口"},
};
// Stops a missing or extra row at compile time, but not two rows that are swapped.
static_assert(std::size(kScenes) == kAllAppWindowSceneTypes.size());

// There is no range check: the value must be a declared member.
const SceneInfo& info(AppWindowSceneType scene) { return kScenes[static_cast<int>(scene)]; }

}  // namespace

QString sceneKey(AppWindowSceneType scene) { return QString::fromLatin1(info(scene).key); }
QString defaultTitle(AppWindowSceneType scene) { return QString::fromUtf16(info(scene).title); }
QString sceneName(AppWindowSceneType scene) { return QString::fromLatin1(info(scene).name); }

}  // namespace kw
