#pragma once

#include <QString>

#include <array>

namespace kw {

// What a window shows. The order is fixed: window ids and the scene
// factory's table follow it.
enum class AppWindowSceneType {
  main,
  placeholder,
  settings,
  depth,
  createOrder,
  blueprintTradeMount,
  blueprintsOrderRecord,
  blueprintProjectParameter,
  chart,
  backtest,
  market,
  account,
  debug,
};

inline constexpr std::array<AppWindowSceneType, 13> kAllAppWindowSceneTypes{
    AppWindowSceneType::main,
    AppWindowSceneType::placeholder,
    AppWindowSceneType::settings,
    AppWindowSceneType::depth,
    AppWindowSceneType::createOrder,
    AppWindowSceneType::blueprintTradeMount,
    AppWindowSceneType::blueprintsOrderRecord,
    AppWindowSceneType::blueprintProjectParameter,
    AppWindowSceneType::chart,
    AppWindowSceneType::backtest,
    AppWindowSceneType::market,
    AppWindowSceneType::account,
    AppWindowSceneType::debug,
};

// The snake-case key used in window ids and on the placeholder page.
QString sceneKey(AppWindowSceneType scene);
// The title a window gets when its request has none.
QString defaultTitle(AppWindowSceneType scene);
// The member name ("createOrder").
QString sceneName(AppWindowSceneType scene);

}  // namespace kw
