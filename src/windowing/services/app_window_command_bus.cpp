/*
 * Takes over the given stream, or makes one when passed null, so dispatch always has a target.
 */
#include "windowing/services/app_window_command_bus.h"

namespace kw {

AppWindowCommandBus::AppWindowCommandBus(std::unique_ptr<BroadcastStream<AppWindowCommand>> stream)
    : stream_(stream ? std::move(stream) : std::make_unique<BroadcastStream<AppWindowCommand>>()) {}

}  // namespace kw
