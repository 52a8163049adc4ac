#pragma once

#include <QString>

namespace kw {

// The widths of the market page's two regions, worked out afresh on every
// layout from the page width and the stored width of the "My Extensions"
// panel (which layout never changes).
struct ExtensionPanelGeometry {
  double minWidth = 0;    // the panel's least width
  double maxWidth = 0;    // and its greatest
  double panelWidth = 0;  // the stored width within those
  double handleLeft = 0;  // the drag handle's left edge
  double rightWidth = 0;  // what the right region gets
};

namespace extension_layout {
inline constexpr double kDefaultPanelWidth = 310;
inline constexpr double kDividerWidth = 1;
inline constexpr double kHandleWidth = 6;
// The right region's reserve is kept within these.
inline constexpr double kLeastRightReserve = 260;
inline constexpr double kMostRightReserve = 520;
// A body at least this wide shows the filters in a rail beside the list.
inline constexpr double kFilterRailBodyWidth = 760;
inline constexpr double kFilterRailWidth = 320;
// A card narrower than this is drawn compact.
inline constexpr double kFullCardWidth = 500;
}  // namespace extension_layout

// Nothing shows (all zero) on a page of no width.
ExtensionPanelGeometry extensionPanelGeometry(double pageWidth, double storedWidth);
// The stored width after the panel's edge moved by movement (positive to
// the right), kept within the page's limits so a drag past them does not
// build up.
double resizedExtensionPanelWidth(double storedWidth, double movement, double pageWidth);
inline bool showsExtensionFilterRail(double bodyWidth) { return bodyWidth >= extension_layout::kFilterRailBodyWidth; }
inline bool isCompactExtensionCard(double width) { return width < extension_layout::kFullCardWidth; }
// A filter chip's label: "All" for no filter, the market-type word for a
// spot or futures value, any other value as it stands.
QString extensionFilterLabel(const QString& value);

}  // namespace kw
