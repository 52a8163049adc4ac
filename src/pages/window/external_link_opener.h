#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace kw {

// Opens the addresses of a small window's links through the desktop's URL
// handler, never a command line. When there is no address or the desktop
// refuses it, an error alert ("open_failed", "unable_open_browser_link")
// opens in the window's context.
class ExternalLinkOpener {
 public:
  using Opener = std::function<bool(const QUrl&)>;

  void open(const QUrl& address, QObject* alertContext) const;
  // Tests: what opens an address in place of the desktop (true: opened).
  void setOpener(Opener opener) { opener_ = std::move(opener); }

 private:
  Opener opener_;
};

}  // namespace kw
