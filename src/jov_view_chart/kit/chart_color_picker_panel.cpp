/*
 * Lets the user edit a draft colour and hands it out on confirmation. Palette changes go through
 * setDraft(), which also refreshes the header, while params_.color keeps the last colour the owner
 * gave. The header is painted here and the palette and buttons are child widgets; painting and
 * layout both rely on headerHeight() to agree where the header ends.
 */
#include "jov_view_chart/kit/chart_color_picker_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_color_palette_view.h"
#include "jov_view_chart/kit/chart_color_picker_palette.h"
#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/kit/chart_shadow_entry.h"
#include "jov_view_chart/visuals/jov_visual_fonts.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

using namespace chart_kit;

constexpr double kTitleSize = 14;
constexpr int kTitleWeight = 600;
constexpr double kCodeSize = 11;
constexpr int kLineGap = 2;

QFont titleFont() { return JovVisualFonts::text(kTitleSize, kTitleWeight); }
QFont codeFont() { return JovVisualFonts::text(kCodeSize, 400); }

// A panel without a style falls back to the English texts.
const JovChartLocalizations& textsOf(const std::shared_ptr<const JovChartStyle>& style) {
  return style ? style->texts() : JovChartLocalizations::english();
}

// Mixes each channel linearly and returns an opaque colour, as the alpha of both inputs is
// dropped. A channel of 100 moved towards 255 by 0.04 becomes 106.
QColor blend(QRgb base, QRgb towards, double amount) {
  const QColor a = QColor::fromRgba(base);
  const QColor b = QColor::fromRgba(towards);
  auto mix = [amount](int x, int y) { return int(std::lround(x + (y - x) * amount)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

}  // namespace

ChartColorPickerPanel::ChartColorPickerPanel(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), draft_(params_.color) {
  const JovChartLocalizations& texts = textsOf(params_.style);
  // The palette does not report from its constructor, so palette_ is already set when setDraft()
  // first uses it.
  palette_ = new ChartColorPaletteView(ChartColorPickerPalette::swatchesAndNames(texts), draft_,
                                       [this](QColor color) { setDraft(color); }, this);
  closeButton_ = ChartButtonWidget::secondary(
      texts.closeAction, [this] { if (params_.onClose) params_.onClose(); }, kButtonHeight, kButtonWidth,
      {.border = true, .borderColor = QColor::fromRgba(kCloseButtonBorder), .borderRadius = kRadius}, this);
  // The draft is read at the moment of the tap, so the button needs no update when the colour
  // changes.
  confirmButton_ = ChartButtonWidget::primary(
      texts.confirm, [this] { if (params_.onConfirm) params_.onConfirm(draft_); }, kButtonHeight, kButtonWidth,
      {.borderRadius = kRadius}, this);
  // An unknown window size is replaced by a huge one, leaving the requested width and height as
  // the only limits.
  const QSize window = params_.windowSize.isValid() ? params_.windowSize : QSize(100000, 100000);
  setFixedSize(boxSize(window, params_.width, params_.height));
}

ChartColorPickerPanel::~ChartColorPickerPanel() = default;

// The window sets an upper limit with a floor of 240 by 300, and a smaller requested size still
// wins. For a request of 360 by 520, a 1000 by 600 window gives 360 by 432; a 200 by 300 window
// gives 240 by 300, wider than the window itself.
QSize ChartColorPickerPanel::boxSize(QSize windowSize, double width, double height) {
  const double w = std::min(std::max(windowSize.width() - 24.0, 240.0), width);
  const double h = std::min(std::max(windowSize.height() * 0.72, 300.0), height);
  return {int(std::floor(w)), int(std::floor(h))};
}

// Floating in a window's top overlay, the panel casts its shadow.
void ChartColorPickerPanel::showEvent(QShowEvent*) {
  // Showing the panel again keeps the shadow it has, and a panel without a parent gets none.
  if (shadow_ || !parentWidget()) return;
  shadow_ = ChartShadowEntry::attach(this, {{.color = QColor(0, 0, 0, 46), .offset = {0, 4}, .blur = 12}}, kRadius);
}

// Compared with the owner's last colour, not with the draft: the same colour given again leaves an
// unconfirmed choice alone, while a new one replaces it.
void ChartColorPickerPanel::setColor(QColor color) {
  if (color == params_.color) return;
  params_.color = color;
  setDraft(color);
}

// No loop arises when the palette itself made the change: it already holds this colour, so
// setSelected() returns early.
void ChartColorPickerPanel::setDraft(QColor color) {
  draft_ = color;
  palette_->setSelected(color);
  update();
}

QString ChartColorPickerPanel::headerCode() const { return ChartColorPickerPalette::formatColor(draft_); }

int ChartColorPickerPanel::headerHeight() const {
  const int lines = QFontMetrics(titleFont()).height() + kLineGap + QFontMetrics(codeFont()).height();
  return std::max(kHeaderSwatch, lines);
}

void ChartColorPickerPanel::resizeEvent(QResizeEvent*) {
  const QRect inner = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
  // QRect's bottom() and right() name the last pixel inside, so 1 is added to reach the true edge.
  const int footerTop = inner.bottom() + 1 - kButtonHeight;
  confirmButton_->move(inner.right() + 1 - kButtonWidth, footerTop);
  closeButton_->move(confirmButton_->x() - kGap - kButtonWidth, footerTop);
  const int pickerTop = inner.top() + headerHeight() + kGap;
  // The palette gets whatever height is left, down to zero, and scrolls when its content is
  // taller.
  palette_->setGeometry(inner.left(), pickerTop, inner.width(), std::max(0, footerTop - kGap - pickerTop));
}

void ChartColorPickerPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in, so the 1 px outline falls on whole pixels and is not cut off at the widget's
  // edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient ground(box.topLeft(), box.bottomLeft());
  ground.setColorAt(0, blend(kSurface, kWhite, 0.04));
  ground.setColorAt(1, blend(kSurface, kBlack, 0.08));
  painter.setPen(QPen(withAlpha(kSecondaryText, 0.22), 1));
  painter.setBrush(ground);
  painter.drawRoundedRect(box, kRadius, kRadius);

  // The header: the draft's swatch, the title and the draft's code.
  const QRect inner = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
  const int header = headerHeight();
  // The swatch and the two text lines are each centred in the header's height, whichever of them
  // is taller.
  const QRectF swatch(inner.left(), inner.top() + (header - kHeaderSwatch) / 2.0, kHeaderSwatch, kHeaderSwatch);
  painter.setPen(QPen(QColor::fromRgba(kFieldBorder), 1));
  painter.setBrush(draft_);
  painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

  const int textLeft = inner.left() + kHeaderSwatch + kGap;
  // Never negative; text that does not fit is cut with an ellipsis.
  const int textWidth = std::max(0, inner.right() + 1 - textLeft);
  const QFontMetrics title(titleFont());
  const QFontMetrics code(codeFont());
  const int linesTop = inner.top() + (header - (title.height() + kLineGap + code.height())) / 2;
  painter.setFont(titleFont());
  painter.setPen(QColor::fromRgba(kWhite));
  painter.drawText(QRect(textLeft, linesTop, textWidth, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   title.elidedText(textsOf(params_.style).selectColor, Qt::ElideRight, textWidth));
  painter.setFont(codeFont());
  painter.setPen(withAlpha(kSecondaryText, 0.9));
  painter.drawText(QRect(textLeft, linesTop + title.height() + kLineGap, textWidth, code.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, code.elidedText(headerCode(), Qt::ElideRight, textWidth));
}

}  // namespace kw
