#pragma once

#include "common/utils/time_zone_utils.h"
#include "foundation/observable.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/app_dropdown.h"
#include "services/settings/app_chart_settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;
class QVBoxLayout;

namespace kw {

class ButtonWidget;
class ConfigService;
class SelectWidget;

// The general settings as the window edits them.
struct SettingsGeneralDraft {
  QString appLocaleId;
  QString timeZoneId;
  QString timeFormatId;
};

// The settings window's content: the navigation column with its two tabs,
// the selected tab, and the restore, cancel and confirm actions. Edits go
// into copies the content holds; only Confirm writes them, all at once,
// through ConfigService. Each tab is built when first shown. The copies of
// the general and of the chart settings are taken from the stored ones when
// first used (their tab shown, Restore default or Confirm); while the window
// is open the order-line switch alone follows the stored chart settings.
class SettingsContent : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kNavWidth = 150;
  static constexpr int kNavItemHeight = 42;
  static constexpr int kNavTop = 30;
  static constexpr qint64 kSlideMs = 180;
  static constexpr int kActionHeight = 32;
  static constexpr double kDisabledOpacity = 0.55;
  static inline const QStringList kTabs{QStringLiteral("general_tab"), QStringLiteral("chart_tab")};

  SettingsContent(int initialTabIndex, std::function<void()> closeAction, QWidget* parent = nullptr);
  ~SettingsContent() override;

  int tabIndex() const { return tabIndex_; }
  // Clamped to the tabs.
  void selectTab(int index);
  // The navigation entry of that tab.
  QRect navRect(int index) const;
  // The highlight's top as drawn now.
  double highlightTop() const;

  // The copies, taken from the stored settings on first use.
  const SettingsGeneralDraft& generalDraft();
  const AppChartSettings& chartDraft();

  // Writes the copies in one update; a failure is alerted and the window
  // stays open with its edits.
  QCoro::Task<void> save();
  // The defaults into the copies; nothing is written.
  void restoreDefaults();
  bool isSaving() const { return saving_; }

  ButtonWidget* restoreButton() const { return restore_; }
  ButtonWidget* cancelButton() const { return cancel_; }
  ButtonWidget* confirmButton() const { return confirm_; }
  // Each null until its tab was first shown.
  QWidget* generalTab() const { return general_; }
  QWidget* chartTab() const { return chart_; }
  // The time-zone choices, built once for this window, at first use.
  const std::vector<AppTimeZoneOption>& timeZoneOptions();

  // The menu texts of the choices.
  static QString chartStyleLabel(ChartStyle style);
  static QString pointerModeLabel(ChartPointerMode mode);
  static QString priceAxisAlignmentLabel(PriceAxisAlignment alignment);
  static QString appLocaleLabel(const QString& id);
  static std::vector<AppDropdownItem> buildAppLocaleItems();

  // What the general tab's selects show for a value.
  static QString appLocaleDisplayText(const QString& id);
  QString timeZoneDisplayText(const QString& id);
  static QString timeFormatDisplayText(const QString& id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QWidget* buildGeneralTab();
  QWidget* buildChartTab();
  QWidget* buildBottomActions();
  // A chart select over one enumeration field of the chart copy.
  template <class E>
  SelectWidget* addEnumRow(QVBoxLayout* panel, const QString& label, const std::vector<E>& values,
                           QString (*labelOf)(E), std::optional<E> (*parse)(const QString&),
                           E AppChartSettings::*field);
  void editGeneral(const std::function<void(SettingsGeneralDraft&)>& edit);
  void editChart(const std::function<void(AppChartSettings&)>& edit);
  void refresh();
  void refreshConfirm();

  ConfigService* config_;
  std::function<void()> closeAction_;
  // The instant the time-zone offsets are shown for.
  qint64 openedAtMs_;
  int tabIndex_ = 0;
  std::optional<SettingsGeneralDraft> generalDraft_;
  std::optional<AppChartSettings> chartDraft_;
  std::optional<std::vector<AppTimeZoneOption>> timeZoneOptions_;
  // Each puts a shown row in line with the copies.
  std::vector<std::function<void()>> refreshers_;
  QStackedLayout* stack_ = nullptr;
  QWidget* general_ = nullptr;
  QWidget* chart_ = nullptr;
  ButtonWidget* restore_ = nullptr;
  ButtonWidget* cancel_ = nullptr;
  ButtonWidget* confirm_ = nullptr;
  bool saving_ = false;
  KitAnimation highlight_{this};
  Lifetime lifetime_;
};

}  // namespace kw
