#pragma once

#include "kit/style/kit_color.h"
#include "kit/widgets/dialogs/default_dialog_action_scope.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QMarginsF>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include <QGraphicsEffect>

namespace kw {

class LoadingSpinner;
class IconWidget;
class TextWidget;

// The kinds of the application's button: the orange primary text button,
// the grey secondary one, an icon tinted by hover, a button around any
// content, and a full-width gradient text button.
enum class ButtonWidgetType { primary, secondary, icon, child, custom };

struct ButtonWidgetOptions {
  ButtonWidgetType type = ButtonWidgetType::icon;
  std::optional<QString> text{};  // text kinds: the label, a translation key
  KitAction<> onTap{};
  QWidget* child = nullptr;  // child kind: the content, taken over by the button
  QWidget* icon = nullptr;   // icon kind: the content, taken over and centred
  std::optional<KitColor> iconColor{};       // icon kind: tint while not hovered
  std::optional<KitColor> iconHoverColor{};  // and while hovered; untinted when absent
  std::optional<QString> tooltip{};          // a translation key, shown on hover in every state
  std::optional<double> width{};
  std::optional<double> height{};  // infinity: as tall as the parent lets it be
  bool fullWidth = false;          // all the width the parent allows (width is ignored)
  std::optional<double> borderRadius{};  // 4 when absent
  std::optional<KitColor> backgroundColor{};
  std::optional<KitColor> hoverBackgroundColor{};  // while hovered and reacting
  std::optional<KitGradient> gradient{};
  std::optional<std::vector<KitBoxShadow>> boxShadows{};
  bool border = false;                     // a one-pixel outline
  std::optional<KitColor> borderColor{};   // accent when absent
  std::optional<QMarginsF> padding{};      // by kind when absent
  bool isEnabled = true;
  bool showDisabledOverlay = true;  // veil the button while it does not react
  bool loading = false;             // a spinner over the (kept) content; no reaction
  std::optional<KitColor> loadingColor{};  // strongText when absent
  double loadingSize = 12;
  bool tapOnPointerDown = false;  // child kind: fire on a primary press, not on release
  // True or false decides whether the button is its dialog's default action.
  std::optional<bool> defaultDialogAction{};
  // Text kinds: the label's colour and size (by kind when absent).
  std::optional<KitColor> textColor{};
  std::optional<double> textSize{};

  bool operator==(const ButtonWidgetOptions&) const = default;
};

// The application's one button. It keeps no value: the owner passes new
// options with setOptions(), which counts as building the button again
// (it refreshes its place in the Enter handling of its dialog). It reacts
// while enabled and not loading: a primary-button click (or, with
// tapOnPointerDown, the press) runs onTap, after the focus has left a
// focused field. It registers itself as its dialog's default action when it
// qualifies (DefaultDialogActionScope). Content, label and spinner are
// child widgets; everything else is painted from the palette.
class ButtonWidget : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kDefaultRadius = 4;

  explicit ButtonWidget(ButtonWidgetOptions options, QWidget* parent = nullptr);
  ~ButtonWidget() override;

  // The primary kind: text, and of the named options onTap, width, height,
  // fullWidth, borderRadius, backgroundColor, border, borderColor, padding,
  // isEnabled, showDisabledOverlay, loading, tooltip, defaultDialogAction,
  // textColor (white) and textSize (13); a white 12-pixel spinner.
  static ButtonWidgetOptions primary(QString text, ButtonWidgetOptions named = {});
  // The secondary kind: text and onTap, and of the named options width,
  // height, borderRadius, backgroundColor, border, borderColor, padding,
  // isEnabled, showDisabledOverlay, loading, loadingColor, loadingSize,
  // tooltip and textSize (13); never full width, never a default action.
  static ButtonWidgetOptions secondary(QString text, KitAction<> onTap, ButtonWidgetOptions named = {});
  // The custom kind: a full-width, 36-pixel gradient button with the bevel
  // shadows and a white label at 13.
  static ButtonWidgetOptions custom(QString text, KitGradient gradient, KitAction<> onTap);

  void setOptions(ButtonWidgetOptions options);
  const ButtonWidgetOptions& options() const { return options_; }

  // Enabled and not loading.
  bool reacts() const { return options_.isEnabled && !options_.loading; }
  bool isHovering() const { return hovering_; }
  bool isPressed() const { return pressed_; }
  QWidget* icon() const { return options_.icon; }
  // What the button shows inside: the label, icon or child (null for none).
  QWidget* content() const;
  TextWidget* label() const { return label_; }
  LoadingSpinner* spinner() const { return spinner_; }
  // The tint the icon has now, if any.
  std::optional<KitColor> iconTint() const;

  bool isDefaultDialogActionCandidate() const;
  int defaultDialogActionPriority() const;
  DefaultDialogActionScope* registeredScope() const { return liveScope(); }
  bool isRegisteredDefaultAction() const { return registered_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int resizeGetHeight(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void build(const ButtonWidgetOptions* previous);
  void adoptContent(const ButtonWidgetOptions* previous);
  void syncDefaultDialogActionRegistration();
  void invokeTap();
  void setHovering(bool hovering);
  void applyTint();
  void placeParts();
  bool firesOnPointerDown() const;
  bool isFreeStanding() const;
  QMarginsF padding() const;
  QSize contentSize() const;

  ButtonWidgetOptions options_;
  bool hovering_ = false;
  bool pressed_ = false;
  TextWidget* label_ = nullptr;
  LoadingSpinner* spinner_ = nullptr;
  QWidget* veil_ = nullptr;
  QPointer<QGraphicsEffect> tint_;  // owned by the icon content
  // An SVG icon tinted through its own colour, and the colour it had.
  QPointer<IconWidget> recoloured_;
  std::optional<KitColor> ownColour_;
  // The scope it remembers; the guard expires as soon as the scope starts
  // going (before its children, this button among them, are deleted).
  DefaultDialogActionScope* liveScope() const { return scopeAlive_ ? scope_ : nullptr; }
  DefaultDialogActionScope* scope_ = nullptr;
  LifetimeGuard scopeAlive_;
  bool registered_ = false;
};

}  // namespace kw
