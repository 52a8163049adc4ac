#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

class AppDropdown;
class ButtonWidget;
class IconWidget;
class TextWidget;

// What the footer shows and what it asks for. A value left null is the
// footer's own, at its default (no latency, Asia/Shanghai, the default date
// format, version "--"), so the footer still builds where a service is
// missing.
struct FooterSources {
  ObservableValue<std::optional<qint64>>* latencyMs = nullptr;
  ObservableValue<QString>* timeZoneId = nullptr;
  ObservableValue<QString>* timeFormatId = nullptr;
  ObservableValue<QString>* version = nullptr;
  // The update state: whether a newer build is known, its version and
  // whether it may not be declined.
  ObservableValue<bool>* updateAvailable = nullptr;
  ObservableValue<QString>* availableVersion = nullptr;
  ObservableValue<bool>* updateMandatory = nullptr;
  // Whether the updater has a feed, and the interactive update check (true
  // when it opened).
  std::function<bool()> canOpenUpdateFlow{};
  std::function<QCoro::Task<bool>()> openUpdateFlow{};
  // A zone picked in the chooser (never an empty id).
  std::function<void(const QString&)> chooseTimeZone{};
  std::function<void(QWidget* footer)> openFeedback{};
};

// The status line at the bottom of the main window: latency at the left;
// time zone with its chooser, clock, feedback and version at the right. When
// a newer build is known the version gives way to the update button.
// The clock reads the injected clock once a second.
class FooterWidgets : public KitWidget {
  Q_OBJECT
 public:
  static inline const QString kClockPattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

  explicit FooterWidgets(FooterSources sources, QWidget* parent = nullptr);
  ~FooterWidgets() override;

  // The label of the first option with the id; the id itself otherwise.
  static QString resolveTimeZoneLabel(const QString& timeZoneId);

  IconWidget* latencyIcon() const { return latencyIcon_; }
  TextWidget* latencyText() const { return latencyText_; }
  TextWidget* timeZoneLabel() const { return timeZoneLabel_; }
  AppDropdown* timeZoneDropdown() const { return timeZoneDropdown_; }
  TextWidget* clockText() const { return clockText_; }
  ButtonWidget* feedbackButton() const { return feedbackButton_; }
  TextWidget* versionText() const { return versionText_; }
  ButtonWidget* updateButton() const { return updateButton_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  QWidget* buildTimeZoneSection();
  QWidget* buildClockSection();
  QWidget* buildFeedbackSection();
  QWidget* buildVersionSection();
  void showLatency(std::optional<qint64> latencyMs);
  void showTimeZone();
  void showClock();
  void tick();
  void showVersionOrUpdate();
  void fitVersionSection();
  QCoro::Task<void> handleUpdateTap();

  FooterSources sources_;
  // Stand-ins for sources that were not given.
  ObservableValue<std::optional<qint64>> ownLatency_;
  ObservableValue<QString> ownTimeZoneId_;
  ObservableValue<QString> ownTimeFormatId_;
  ObservableValue<QString> ownVersion_;
  ObservableValue<bool> ownUpdateAvailable_{false};
  ObservableValue<QString> ownAvailableVersion_;
  ObservableValue<bool> ownUpdateMandatory_{false};

  qint64 nowMs_ = 0;
  TimerHandle clockTimer_;

  IconWidget* latencyIcon_ = nullptr;
  TextWidget* latencyText_ = nullptr;
  TextWidget* timeZoneLabel_ = nullptr;
  AppDropdown* timeZoneDropdown_ = nullptr;
  TextWidget* clockText_ = nullptr;
  ButtonWidget* feedbackButton_ = nullptr;
  TextWidget* versionText_ = nullptr;
  ButtonWidget* updateButton_ = nullptr;
  QWidget* versionSection_ = nullptr;
  TextWidget* updateText_ = nullptr;
};

}  // namespace kw
