#pragma once

#include "foundation/observable.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"
#include "services/system/extension_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace kw {

class ButtonWidget;
class ExtensionController;
class InputTextController;
class InputWidget;
class TextWidget;

namespace detail {
class ScoreStarGlyph;
class ScoreText;
}  // namespace detail

// What the score dialog uses of the market: the submission (the trimmed
// comment, the extension, the score 1..5; true once it was saved) and the
// flag that is set while a submission runs.
struct ExtensionScoreActions {
  std::function<QCoro::Task<bool>(QString comment, MarketExtension extension, int score)> submit;
  ObservableValue<bool>* isSubmitting = nullptr;
};

// The content of the rating dialog: five stars that preview the score
// under the pointer and take it on a click, a comment field and the Cancel
// and Submit buttons. Submit checks that a star is chosen and the comment
// is not blank, hands both over and closes the dialog with true once the
// submission succeeded; a failed one leaves the input for another try.
// Cancel closes it with false.
class ExtensionScoreDialog : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 420;
  static constexpr double kPadding = 15;
  static constexpr double kStarBox = 32;
  static constexpr double kStarSize = 28;
  static constexpr qint64 kStarMs = 140;
  static constexpr qint64 kScoreTextMs = 120;

  ExtensionScoreDialog(ExtensionScoreActions actions, MarketExtension extension, QWidget* parent = nullptr);
  ~ExtensionScoreDialog() override;

  // The market controller's submission and its flag.
  static ExtensionScoreActions actionsOf(ExtensionController& market);
  // Opens the dialog over context's window (draggable, not closed by a
  // press beside it); true after a successful submission.
  static QCoro::Task<bool> show(QWidget* context, ExtensionScoreActions actions, MarketExtension extension);

  int selectedScore() const { return selectedScore_; }
  std::optional<int> hoverScore() const { return hoverScore_; }
  // The hover score when there is one, else the selected score.
  int previewScore() const { return hoverScore_.value_or(selectedScore_); }
  // "@score pts" for a preview above 0, else "0 pts".
  QString scoreText() const;
  const QString& errorKey() const { return errorKey_; }

  ButtonWidget* star(int score) const { return stars_.at(score - 1); }
  QWidget* starRow() const { return starRow_; }
  detail::ScoreStarGlyph* starGlyph(int score) const { return glyphs_.at(score - 1); }
  detail::ScoreText* scoreLabel() const { return scoreLabel_; }
  InputWidget* commentField() const { return comment_; }
  TextWidget* errorText() const { return error_; }
  ButtonWidget* cancelButton() const { return cancel_; }
  ButtonWidget* submitButton() const { return submit_; }

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  bool submitting() const;
  void selectScore(int score);
  void updateHoverScore(std::optional<int> score);
  void refreshPreview();
  void refreshButtons();
  void refreshStarTooltips();
  void setError(QString key);
  QCoro::Task<void> submit();

  ExtensionScoreActions actions_;
  MarketExtension extension_;
  InputTextController* commentText_;
  int selectedScore_ = 0;
  std::optional<int> hoverScore_;
  QString errorKey_;
  QWidget* starRow_ = nullptr;
  std::array<ButtonWidget*, 5> stars_{};
  std::array<detail::ScoreStarGlyph*, 5> glyphs_{};
  detail::ScoreText* scoreLabel_ = nullptr;
  InputWidget* comment_ = nullptr;
  TextWidget* error_ = nullptr;
  ButtonWidget* cancel_ = nullptr;
  ButtonWidget* submit_ = nullptr;
  Lifetime lifetime_;
};

namespace detail {

// A star of the score row: grey at emphasis 0, gold and 14 % larger at 1.
class ScoreStarGlyph : public KitWidget {
  Q_OBJECT
 public:
  explicit ScoreStarGlyph(QWidget* parent = nullptr);

  // Moves the emphasis towards 1 (lit) or 0 over the star's time.
  void setLit(bool lit);
  bool isLit() const { return lit_; }
  double emphasis() const { return emphasis_.value(); }
  QColor starColour() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool lit_ = false;
  KitAnimation emphasis_{this};
};

// The score beside the stars, cross-fading from the previous text.
class ScoreText : public KitWidget {
  Q_OBJECT
 public:
  explicit ScoreText(QWidget* parent = nullptr);

  void setText(const QString& text, bool lit);
  const QString& text() const { return text_; }
  bool isLit() const { return lit_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QString previous_;
  bool lit_ = false;
  bool previousLit_ = false;
  KitAnimation fade_{this};
};

}  // namespace detail

}  // namespace kw
