#pragma once

#include "pages/main/extension/market_pill.h"

#include <QString>

// The market's badges and pills, each a MarketPill with its own look.

namespace kw {

// The mode's label on the mode's accent, white; nothing for a mode
// without a label.
class ExtensionModePill : public MarketPill {
  Q_OBJECT
 public:
  explicit ExtensionModePill(const QString& mode, QWidget* parent = nullptr);
};

// "extension_installed" in green.
class ExtensionInstalledPill : public MarketPill {
  Q_OBJECT
 public:
  explicit ExtensionInstalledPill(QWidget* parent = nullptr);
};

// "extension_update_available" in blue.
class ExtensionUpdatePill : public MarketPill {
  Q_OBJECT
 public:
  explicit ExtensionUpdatePill(QWidget* parent = nullptr);
};

// A category name, light grey on a neutral pill.
class MarketCategoryPill : public MarketPill {
  Q_OBJECT
 public:
  explicit MarketCategoryPill(const QString& name, QWidget* parent = nullptr);
};

// A market type in the user's language, white on a blue pill.
class MarketTypePill : public MarketPill {
  Q_OBJECT
 public:
  explicit MarketTypePill(QString marketType, QWidget* parent = nullptr);

 protected:
  void kitChanged(KitChange change) override;

 private:
  MarketPillOptions look() const;

  QString marketType_;
};

}  // namespace kw
