#pragma once
// The editor page's three columns: the sizes the user asked for and the
// sizes shown, derived on every layout pass without writing them back.

#include <optional>

namespace kw {

// The requested sizes, in logical pixels, as the user left them. They start
// from these defaults with the page and are saved nowhere.
struct BlueprintPageSizes {
  double leftWidth = 300;
  double rightWidth = 320;
  double blueprintListHeight = 320;

  bool operator==(const BlueprintPageSizes&) const = default;
};

namespace blueprint_page_layout {

inline constexpr double kMinLeftWidth = 250;
inline constexpr double kMinRightWidth = 220;
// Kept for the centre column when a side column grows.
inline constexpr double kCenterReserve = 420;
inline constexpr double kLineThickness = 1;
inline constexpr double kHandleThickness = 5;
inline constexpr double kMinNodePanelHeight = 180;
inline constexpr double kMinBlueprintListHeight = 300;

}  // namespace blueprint_page_layout

// The row of columns at an available width.
struct BlueprintColumnLayout {
  double left = 0;
  double center = 0;
  double right = 0;
  double leftHandleX = 0;   // left edge of the handle over the first line
  double rightHandleX = 0;  // and over the second

  bool operator==(const BlueprintColumnLayout&) const = default;
};

// The left column at a height: node panel on top, the line, the list.
struct BlueprintLeftColumnLayout {
  double nodePanelHeight = 0;
  double listHeight = 0;
  double handleY = 0;  // top edge of the handle over the line
  double minListHeight = 0;
  double maxListHeight = 0;

  bool operator==(const BlueprintLeftColumnLayout&) const = default;
};

BlueprintColumnLayout resolveBlueprintColumns(double availableWidth, const BlueprintPageSizes& sizes);
BlueprintLeftColumnLayout resolveBlueprintLeftColumn(double columnHeight, double blueprintListHeight);

// A handle's move by `dx` (or `dy`) against the bounds of the last layout
// pass: the new requested value, or none when the shown size stays.
std::optional<double> resizeBlueprintLeft(const BlueprintPageSizes& sizes, double dx, double availableWidth,
                                          double shownRight);
// Moving the handle to the right narrows the right column.
std::optional<double> resizeBlueprintRight(const BlueprintPageSizes& sizes, double dx, double availableWidth,
                                           double shownLeft);
// Moving the handle down shortens the list.
std::optional<double> resizeBlueprintList(const BlueprintPageSizes& sizes, double dy, double columnHeight);

}  // namespace kw
