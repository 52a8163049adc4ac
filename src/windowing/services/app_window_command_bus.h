#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "windowing/models/app_window_command.h"

#include <memory>

namespace kw {

// The window command bus: a synchronous broadcast of AppWindowCommand. A
// dispatched command reaches the listeners of that moment and nothing else.
class AppWindowCommandBus : public Service {
 public:
  explicit AppWindowCommandBus(std::unique_ptr<BroadcastStream<AppWindowCommand>> stream);

  BroadcastStream<AppWindowCommand>& commands() { return *stream_; }
  void dispatch(const AppWindowCommand& command) { stream_->add(command); }

  void onClose() override { stream_->close(); }

 private:
  std::unique_ptr<BroadcastStream<AppWindowCommand>> stream_;
};

}  // namespace kw
