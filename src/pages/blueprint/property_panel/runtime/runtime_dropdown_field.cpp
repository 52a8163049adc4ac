/*
 * An option field is drawn and driven here: a face widget paints the box, border and arrow, while
 * the dropdown anchored on that face runs the menu. Options enter through the constructor or
 * setOptions, and apply spreads them over the dropdown, the label, the optional leading view and
 * the disabled look. The menu answers through two handlers, one for the open state behind the
 * border and arrow, one for the picked option. The face keeps no copy of that state but reads it
 * from the field at each paint, so a change must be followed by an update of the face.
 */
#include "pages/blueprint/property_panel/runtime/runtime_dropdown_field.h"

#include "kit/widgets/icons/icon_glyph.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr int kPaddingLeft = 12;
constexpr int kPaddingRight = 8;
constexpr int kArrowSize = 18;
constexpr int kArrowGap = 6;
constexpr double kRadius = 5;
constexpr double kTextSize = 13;
constexpr double kNoteSize = 11;
constexpr double kNoteOpacity = 0.6;
constexpr int kNoteGap = 2;

}  // namespace

namespace detail {

// The box the dropdown anchors on: its ground, border and arrow are
// painted; the content (text or leading view) is a child laid in the
// space left of the arrow.
class RuntimeDropdownFace : public KitWidget {
 public:
  // The field is still under construction when it makes its face, so the pointer is only stored
  // here and first read when painting.
  explicit RuntimeDropdownFace(const RuntimeDropdownField* field, QWidget* parent = nullptr)
      : KitWidget(parent), field_(field) {}

  // Neither hides nor deletes the content it replaces; apply does that before it calls here.
  void setContent(QWidget* content) {
    content_ = content;
    if (content_) {
      // A change of parent hides a widget, hence the show after it.
      content_->setParent(this);
      content_->show();
    }
    place();
  }

  QRect arrowRect() const {
    // In a box of 160 by 32 the arrow stands at x 160 - 8 - 18 = 134 and y (32 - 18) / 2 = 7.
    return {width() - kPaddingRight - kArrowSize, (height() - kArrowSize) / 2, kArrowSize, kArrowSize};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on whole pixels inside the widget instead of
    // half outside it.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, color(KitColorRole::inputFill));
    painter.strokePath(shape, QPen(color(field_->borderColor()), 1));

    const QRectF arrow(arrowRect());
    QFont glyphs(kIconFontFamily);
    glyphs.setPixelSize(kArrowSize);
    painter.setFont(glyphs);
    painter.setPen(color(KitColorRole::strongText));
    // Set after the box is painted, so only the arrow takes it. The field's own fade comes on top:
    // 0.62 * 0.45 leaves a disabled arrow at about 0.28.
    painter.setOpacity(field_->options().enabled ? 1.0 : RuntimeDropdownField::kDisabledArrowOpacity);
    // With the origin at the arrow's centre the glyph turns in place; the text rectangle below is
    // therefore centred on zero.
    painter.translate(arrow.center());
    painter.rotate(360.0 * field_->arrowTurns());
    const char32_t glyph = IconGlyph::arrowDown().codepoint;
    painter.drawText(QRectF(-arrow.width() / 2.0, -arrow.height() / 2.0, arrow.width(), arrow.height()),
                     Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
  }

 private:
  void place() {
    if (!content_) return;
    // A box 160 wide leaves 134 - 6 - 12 = 116 for the content; a box too narrow gives zero, not a
    // negative width.
    const int w = std::max(0, arrowRect().left() - kArrowGap - kPaddingLeft);
    const int wanted = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    // A size hint may be negative when a widget has none, and content taller than the box is held
    // to the box's height.
    const int h = std::clamp(wanted, 0, height());
    content_->setGeometry(kPaddingLeft, (height() - h) / 2, w, h);
  }

  const RuntimeDropdownField* field_;
  // Guarded because apply may have the leading view deleted later; place then finds null and does
  // nothing.
  QPointer<QWidget> content_;
};

}  // namespace detail

RuntimeDropdownField::RuntimeDropdownField(RuntimeDropdownFieldOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)), turn_(this, [this] {
        // The animation is built before the constructor's body makes the face, so the pointer is
        // tested first.
        if (face_) face_->update();
      }) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The order matters: the dropdown needs the face as its anchor, and apply uses the face, label,
  // dropdown and fade without testing them.
  face_ = new detail::RuntimeDropdownFace(this);
  label_ = new TextWidget(TextWidgetOptions{.literal = true,
                                            .size = kTextSize,
                                            .maxLines = 1,
                                            .softWrap = false,
                                            .overflow = TextOverflow::ellipsis});
  face_->setContent(label_);
  dropdown_ = new AppDropdown({}, face_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(dropdown_);
  fade_ = new QGraphicsOpacityEffect(this);
  // The opacity stays fixed; apply only switches the effect on for a disabled field and off for an
  // enabled one.
  fade_->setOpacity(kDisabledOpacity);
  setGraphicsEffect(fade_);
  apply();
}

RuntimeDropdownField::~RuntimeDropdownField() = default;

// Replaces the whole set of options. Nothing is merged with the old one, so a caller passes again
// what it wants to keep.
void RuntimeDropdownField::setOptions(RuntimeDropdownFieldOptions options) {
  // A field turning disabled closes its menu first, while it still hears
  // the close, so no open look stays behind on a field that cannot close it.
  if (options_.enabled && !options.enabled) dropdown_->closeMenu();
  options_ = std::move(options);
  apply();
}

KitColor RuntimeDropdownField::borderColor() const {
  return menuOpen_ ? KitColor(KitColorRole::accent) : KitColor(KitColorRole::panelBackground);
}

void RuntimeDropdownField::apply() {
  dropdown_->setOptions({.items = options_.items,
                         .onChanged = [this](const Value& value) { handlePicked(value); },
                         .onOpenChanged = [this](bool open) { handleOpenChanged(open); }});

  // Starting from the label's present options keeps the size, single line and ellipsis set in the
  // constructor.
  TextWidgetOptions text = label_->options();
  text.text = options_.displayText;
  // The colour follows the presence of a value, not the text: an empty string that is set still
  // counts as a value.
  text.color = options_.value ? KitColor(KitColorRole::strongText) : KitColor(KitColorRole::secondaryText);
  label_->setOptions(std::move(text));

  // Deletion is deferred, so an update started from within the old view's own event does not
  // destroy it under that handler.
  if (leading_) leading_->deleteLater();
  leading_ = options_.leading ? options_.leading() : nullptr;
  // A missing factory and one that returns null both lead back to the label.
  label_->setVisible(!leading_);
  face_->setContent(leading_ ? leading_.data() : label_);

  fade_->setEnabled(!options_.enabled);
  // Disabled, the anchor and everything in it take no press at all.
  dropdown_->setEnabled(options_.enabled);
  dropdown_->setAttribute(Qt::WA_TransparentForMouseEvents, !options_.enabled);
  dropdown_->setCursor(options_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  face_->update();
}

void RuntimeDropdownField::handleOpenChanged(bool open) {
  // Repeated reports of the same state are dropped, so the arrow's animation is not started again.
  if (!options_.enabled || open == menuOpen_) return;
  menuOpen_ = open;
  turn_.animateTo(open ? 1 : 0, kArrowTurnMs, QEasingCurve::InOutCubic);
  // The border changes colour at once, without waiting for the animation's first step.
  face_->update();
}

// Only reports the pick. The box goes on showing the old option until the owner passes new
// options.
void RuntimeDropdownField::handlePicked(const Value& value) {
  if (!options_.enabled || value.isNull()) return;
  const KitAction<QString> selected = options_.onSelected;  // the owner may hand new options from inside it
  selected(value.isString() ? value.stringRef() : textForm(value));
}

int RuntimeDropdownField::resizeGetHeight(int) const { return kHeight; }

QSize RuntimeDropdownField::sizeHint() const { return {160, kHeight}; }

// 12 + 6 + 18 + 8 = 44 pixels: room for the arrow and paddings, with a text width of exactly zero.
QSize RuntimeDropdownField::minimumSizeHint() const { return {kPaddingLeft + kArrowGap + kArrowSize + kPaddingRight, kHeight}; }

AppDropdownItem buildBlueprintDropdownItem(const BlueprintParamSchema& param, const QString& option) {
  AppDropdownItem item{.value = Value(option), .text = resolveBlueprintOptionDisplayText(param, option)};
  // The parameter and option are captured by copy, so the row can be built after the caller's
  // arguments are gone.
  item.view = [param, option]() -> QWidget* {
    // An icon replaces the whole row, note included.
    if (QWidget* icon = buildBlueprintShapeIconPreview(param, option)) return icon;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kNoteGap);
    // Option texts come from documents: shown as written, never translated.
    layout->addWidget(new TextWidget(TextWidgetOptions{.text = resolveBlueprintOptionDisplayText(param, option),
                                                       .literal = true,
                                                       .size = kTextSize,
                                                       .weight = 500,
                                                       .maxLines = 1,
                                                       .softWrap = false,
                                                       .overflow = TextOverflow::ellipsis}));
    const QString note = resolveBlueprintOptionNote(param, option);
    if (!note.isEmpty()) {
      auto* noteText = new TextWidget(TextWidgetOptions{.text = note,
                                                        .literal = true,
                                                        .size = kNoteSize,
                                                        .maxLines = 2,
                                                        .overflow = TextOverflow::ellipsis});
      // The menu colours every text of a row alike; dimness comes from opacity.
      auto* dim = new QGraphicsOpacityEffect(noteText);
      dim->setOpacity(kNoteOpacity);
      noteText->setGraphicsEffect(dim);
      noteText->setObjectName(QStringLiteral("optionNote"));
      layout->addWidget(noteText);
    }
    return column;
  };
  return item;
}

}  // namespace kw
