/*
 * Keeps one process-wide lookup function in a static created on first use and runs it again for
 * each installed() call.
 */
#include "services/platform/user_stream_order_port.h"

namespace kw {
namespace {

std::function<UserStreamOrderPort*()>& lookup() {
  static std::function<UserStreamOrderPort*()> installed;
  return installed;
}

}  // namespace

void UserStreamOrderPort::install(std::function<UserStreamOrderPort*()> find) { lookup() = std::move(find); }

// Calling an empty std::function would throw, hence the test first.
UserStreamOrderPort* UserStreamOrderPort::installed() { return lookup() ? lookup()() : nullptr; }

}  // namespace kw
