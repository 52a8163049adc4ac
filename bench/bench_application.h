#pragma once

#include <QCoreApplication>

namespace kw::bench {

// The one application object of the benchmark program, made at first use:
// sockets, servers and event loops need it. Returns true, so a member can
// make it before the members that need it.
inline bool ensureApplication() {
  static int argc = 1;
  static char name[] = "kw_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  return true;
}

}  // namespace kw::bench
