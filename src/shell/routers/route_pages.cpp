/*
 * Pairs each fixed route name with a copy of the same page builder, and holds one process-wide
 * observer and history, both created on first use.
 */
#include "shell/routers/route_pages.h"

namespace kw {

std::vector<RoutePage> RoutePages::list(const std::function<QWidget*()>& mainPage) {
  std::vector<RoutePage> out;
  for (const char* name : {"/", "/home", "/marketTrade", "/bluePrint", "/market", "/analysis"}) {
    out.push_back(RoutePage{QString::fromLatin1(name), mainPage});
  }
  return out;
}

RouteObservers& RoutePages::observer() {
  static RouteObservers observer;
  return observer;
}

QStringList& RoutePages::history() {
  static QStringList history;
  return history;
}

}  // namespace kw
