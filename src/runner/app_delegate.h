#pragma once

#include "foundation/method_channel.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kw {

// The application's launch hooks and the sender side of "kwelt/deep_link".
// Links that arrive before launch has finished wait in a queue and are sent,
// in arrival order, once the channel exists.
class AppDelegate {
 public:
  AppDelegate() = default;

  // Makes sure the shared engine exists, creates the deep-link channel and
  // sends the queued links.
  void applicationDidFinishLaunching();

  // Links the system asks us to open (on Linux: "kwelt://" launch arguments).
  void openUrls(const QStringList& urls);

  // Sends one link at once when the channel exists, queues it otherwise.
  void deliverDeepLink(const QString& url);

  bool hasDeepLinkChannel() const { return deepLinkChannel_.has_value(); }
  const QStringList& pendingDeepLinkUrls() const { return pendingDeepLinkUrls_; }

 private:
  void setUpDeepLinkChannel();

  std::optional<MethodChannel> deepLinkChannel_;
  QStringList pendingDeepLinkUrls_;
};

}  // namespace kw
