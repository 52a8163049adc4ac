#include "common/services/web_socket_stream_service.h"

namespace kw {

QCoro::Task<void> WebSocketStreamService::initInBackground() { co_return; }

}  // namespace kw
