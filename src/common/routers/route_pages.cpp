/*
 * Builds the route table and holds the shared observers and name history, each created on first
 * use and kept for the whole run.
 */
#include "common/routers/route_pages.h"

#include "pages/main/main_page.h"

namespace kw {

const std::vector<RoutePage>& RoutePages::list() {
  static const std::vector<RoutePage> pages = [] {
    std::vector<RoutePage> out;
    for (const char* name : {"/", "/home", "/marketTrade", "/bluePrint", "/market", "/analysis"}) {
      // Each call makes a new page without a parent, which the caller has to own.
      out.push_back(RoutePage{QString::fromLatin1(name), [] { return static_cast<QWidget*>(new MainPage); }});
    }
    return out;
  }();
  return pages;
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
