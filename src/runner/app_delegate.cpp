#include "runner/app_delegate.h"

#include "runner/shared_engine.h"

namespace kw {

void AppDelegate::applicationDidFinishLaunching() {
  makeSharedEngine();
  setUpDeepLinkChannel();
}

void AppDelegate::openUrls(const QStringList& urls) {
  for (const QString& url : urls) deliverDeepLink(url);
}

void AppDelegate::deliverDeepLink(const QString& url) {
  if (deepLinkChannel_) {
    // The application answers every link with null; nothing waits for it.
    deepLinkChannel_->invokeMethodNoReply(QStringLiteral("openUrl"), Value(url));
    return;
  }
  pendingDeepLinkUrls_.push_back(url);
}

void AppDelegate::setUpDeepLinkChannel() {
  deepLinkChannel_.emplace(QStringLiteral("kwelt/deep_link"), makeSharedEngine().messenger());
  for (const QString& url : std::as_const(pendingDeepLinkUrls_)) {
    deepLinkChannel_->invokeMethodNoReply(QStringLiteral("openUrl"), Value(url));
  }
  pendingDeepLinkUrls_.clear();
}

}  // namespace kw
