/*
 * Builds the feedback card and ties its widgets to a controller registered for this card alone.
 * Taps go from the widgets to the controller; the controller answers through its submitting flag,
 * which redraws the submit button, and through the close callback, which closes the surrounding
 * dialog. The page owns the registration, so its destructor has to end the subscription and remove
 * the controller.
 */
#include "pages/window/feedback/feedback_page.h"

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/feedback/feedback_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr double kLabelSize = 12;
constexpr double kLinkSize = 13;
constexpr double kHeadingSize = 14;
const QString kUnset = QStringLiteral("--");

// One contact: its label, and under it the value as a link.
ButtonWidget* addContact(QVBoxLayout* column, const QString& labelKey, const QString& value,
                         std::function<void()> open) {
  // An empty value is displayed as "--" but the link stays tappable; the tap then reaches the link
  // opener with an empty address and ends in its alert.
  column->addWidget(new TextWidget({.text = labelKey, .color = KitColorRole::secondaryText, .size = kLabelSize}));
  auto* text = new TextWidget({.text = value.isEmpty() ? kUnset : value,
                               .color = KitColorRole::accent,
                               .size = kLinkSize,
                               .maxLines = 1,
                               .softWrap = false,
                               .overflow = TextOverflow::ellipsis});
  auto* link = new ButtonWidget({.type = ButtonWidgetType::child, .onTap = std::move(open), .child = text});
  column->addWidget(link, 0, Qt::AlignLeft);
  column->addSpacing(10);
  return link;
}

}  // namespace

// The initialiser for controller_ reads tag_, so tag_ has to stay declared before it in the class:
// members are initialised in declaration order.
FeedbackPage::FeedbackPage(QWidget* parent)
    : KitWidget(parent),
      tag_(FeedbackController::newTag()),
      controller_(&ServiceRegistry::instance().put(std::make_unique<FeedbackController>(), {.tag = tag_})) {
  FeedbackController& c = *controller_;
  // Both hooks are set before any button exists, so no tap can start a submission that has nowhere
  // to show alerts or no way to close.
  c.setAlertContext(this);
  c.setCloseWindow([this] {
    // The route is looked up at the time of closing because show() constructs the page before
    // handing it to the dialog. A page placed outside a dialog finds no route and stays open.
    if (DialogRoute* route = DialogRoute::of(this)) route->close();
  });

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 16, 20, 20);
  row->setSpacing(static_cast<int>(kContactGap));

  auto* form = new QVBoxLayout();
  form->setSpacing(14);
  // The text lives in the feedback controller's input controllers, not in these widgets; that is
  // how submit() reads and clears it without knowing the page.
  subject_ = new InputWidget({.type = InputWidgetType::textBorder,
                              .controller = c.subjectController(),
                              .hintText = QStringLiteral("please_fill_feedback_subject"),
                              .title = QStringLiteral("subject")},
                             this);
  form->addWidget(subject_);
  content_ = new InputWidget({.type = InputWidgetType::textBorder,
                              .controller = c.contentController(),
                              .hintText = QStringLiteral("please_describe_feedback"),
                              .title = QStringLiteral("content"),
                              .maxLines = kContentMaxLines,
                              .minLines = kContentMinLines},
                             this);
  form->addWidget(content_);
  // Not the dialog's default action: Enter in the content field is a line break.
  submit_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("submit_label"),
                                                   {.onTap = [this] { spawn(controller_->submit()); },
                                                    .width = kButtonWidth,
                                                    .height = kButtonHeight,
                                                    .defaultDialogAction = false}),
                             this);
  form->addWidget(submit_, 0, Qt::AlignRight);
  form->addStretch(1);
  row->addLayout(form, 1);

  auto* contact = new QWidget(this);
  // The form gets what this fixed column leaves: 630 wide, less 40 for the margins, 24 for the gap
  // and 200 here, makes 366 pixels.
  contact->setFixedWidth(static_cast<int>(kContactWidth));
  auto* column = new QVBoxLayout(contact);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new TextWidget(
      {.text = QStringLiteral("feedback_contact"), .color = KitColorRole::bodyText, .size = kHeadingSize, .weight = 600}));
  column->addSpacing(8);
  // These values only supply the texts on display. Each open method reads the settings again when
  // tapped.
  const FeedbackContacts contacts = FeedbackController::contacts();
  website_ = addContact(column, QStringLiteral("feedback_official_website"), contacts.website.toString(),
                        [this] { controller_->openOfficialWebsite(); });
  email_ = addContact(column, QStringLiteral("feedback_support_email"), contacts.email,
                      [this] { controller_->openSupportEmail(); });
  telegram_ = addContact(column, QStringLiteral("feedback_telegram"), contacts.telegram.toString(),
                         [this] { controller_->openTelegram(); });
  column->addStretch(1);
  row->addWidget(contact);

  // Only changes are handled here; the button already starts out enabled and idle. Binding to
  // lifetime_ lets the destructor end the subscription.
  c.isSubmitting().changes([this](bool) { rebuild(); }, lifetime_);
}

// The subscription ends before the controller is removed, so nothing that happens during the
// removal can call rebuild() on a page being destroyed.
FeedbackPage::~FeedbackPage() {
  lifetime_.release();
  ServiceRegistry::instance().remove<FeedbackController>(tag_);
}

// Works on a copy of the button's present options, so its label, size and tap handler survive
// while the two state fields change.
void FeedbackPage::rebuild() {
  const bool submitting = controller_->isSubmitting().current();
  ButtonWidgetOptions button = submit_->options();
  button.isEnabled = !submitting;
  button.loading = submitting;
  submit_->setOptions(std::move(button));
}

// The width is fixed and the height follows from it, since wrapped text needs more lines in a
// narrower space. QLayout::heightForWidth() gives -1 when no item's height depends on the width,
// and the layout's ordinary hint is used then.
QSize FeedbackPage::sizeHint() const {
  const int width = static_cast<int>(kWidth);
  const int height = layout()->heightForWidth(width);
  return {width, height > 0 ? height : layout()->sizeHint().height()};
}

// The page is created without a parent and passed straight to the dialog. The dialog's bool result
// is dropped: callers learn only that the window has closed.
QCoro::Task<void> FeedbackPage::show(QWidget* context) {
  auto showTask = AppDialog::show<bool>(context, new FeedbackPage(), QStringLiteral("feedback"), kWidth,
                                        {.barrierDismissible = true});
  co_await std::move(showTask);
}

}  // namespace kw
