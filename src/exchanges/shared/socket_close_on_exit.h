#pragma once

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "services/transport/web_socket_service.h"

#include <QString>

namespace kw::exchange_shared {

// Closes a socket on every way out, so a request or check cut short by the
// service's end leaves no connection behind; close() forgets the client at
// once.
struct ClosesSocketOnExit {
  QString key;
  ~ClosesSocketOnExit() {
    if (auto* sockets = tryFind<WebSocketService>()) spawn(sockets->close(key));
  }
};

}  // namespace kw::exchange_shared
