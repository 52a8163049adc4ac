#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw {

// What the trade-mount window's editor holds while the user edits a mount.
// The three text fields (order value, daily orders, leverage) live beside it
// in the editor's controller, since the rows edit them directly.
struct BlueprintTradeMountEditorState {
  QString blueprintId;                          // "" when no blueprint fits
  QString symbol;                               // normalised, may be ""
  QString marketType = QStringLiteral("futures");  // "spot" or "futures"
  QString runtimeMode = QStringLiteral("paper");   // "paper" or "live"
  bool autoTradingEnabled = true;               // start the mount after saving
  QString mountId;                              // fixed for the window's life
  bool symbolLocked = false;                    // the opener gave the symbol
  int activeTabIndex = 0;                       // 0 info, 1 parameters, 2 risk, 3 author
  bool saving = false;
  bool reloading = false;
  // Keyed by node id, "::" and the parameter key.
  Value parameterValues = Value::map();

  static constexpr int kInfoTab = 0;
  static constexpr int kParametersTab = 1;
  static constexpr int kRiskTab = 2;
  static constexpr int kAuthorTab = 3;
};

}  // namespace kw
