/*
 * Tries to open an address and falls back to an alert when that does not work.
 */
#include "pages/window/external_link_opener.h"

#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"

#include <QDesktopServices>

namespace kw {

void ExternalLinkOpener::open(const QUrl& address, QObject* alertContext) const {
  // The empty test comes first, so no opener ever receives an empty address.
  if (!address.isEmpty() && (opener_ ? opener_(address) : QDesktopServices::openUrl(address))) return;
  spawn(AppAlertDialog::show(alertContext, QStringLiteral("unable_open_browser_link"), AppAlertType::error,
                             {.title = QStringLiteral("open_failed")}));
}

}  // namespace kw
