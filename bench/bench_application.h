#pragma once

#include <QApplication>

namespace kw::bench {

// The one application object of the benchmark program, made at first use:
// sockets, servers and event loops need it, and the chart's painting needs
// a GUI application for its fonts (on the offscreen platform unless one is
// chosen); the UI kit's widgets need it to be a QApplication. Returns
// true, so a member can make it before the members that need it.
inline bool ensureApplication() {
  static int argc = 1;
  static char name[] = "kw_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  return true;
}

}  // namespace kw::bench
