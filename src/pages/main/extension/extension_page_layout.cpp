#include "pages/main/extension/extension_page_layout.h"

#include "common/i18n/translation.h"
#include "services/system/extension_service.h"

#include <algorithm>

namespace kw {

namespace {

using namespace extension_layout;

double panelMinWidth(double pageWidth) { return std::min(std::max(0.38 * pageWidth, 190.0), 260.0); }

double panelMaxWidth(double pageWidth, double minWidth) {
  const double reserve =
      std::min(std::max(pageWidth - minWidth - kDividerWidth, kLeastRightReserve), kMostRightReserve);
  return std::max(minWidth, pageWidth - reserve - kDividerWidth);
}

}  // namespace

ExtensionPanelGeometry extensionPanelGeometry(double pageWidth, double storedWidth) {
  if (!(pageWidth > 0)) return {};
  ExtensionPanelGeometry g;
  g.minWidth = panelMinWidth(pageWidth);
  g.maxWidth = panelMaxWidth(pageWidth, g.minWidth);
  g.panelWidth = std::clamp(storedWidth, g.minWidth, g.maxWidth);
  g.handleLeft = std::clamp(g.panelWidth + 0.5 - kHandleWidth / 2, 0.0, std::max(pageWidth - kHandleWidth, 0.0));
  g.rightWidth = pageWidth - g.panelWidth - kDividerWidth;
  return g;
}

double resizedExtensionPanelWidth(double storedWidth, double movement, double pageWidth) {
  const double minWidth = panelMinWidth(pageWidth);
  return std::clamp(storedWidth + movement, minWidth, panelMaxWidth(pageWidth, minWidth));
}

QString extensionFilterLabel(const QString& value) {
  if (value == QStringLiteral("__all__")) return tr(QStringLiteral("extension_filter_all"));
  return _localizedMarketExtensionMarketType(value);
}

}  // namespace kw
