// The password query: its field echoes nothing and starts empty, whatever the caller held.
#include "Dialogs.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <string>

namespace {

// Answers the query once it is open: what its field echoes and held, then the text typed.
struct TAnswer {
  bool Accept = true;
  std::string Typed;
  QLineEdit::EchoMode Echo = QLineEdit::Normal;
  std::string Held = "unread";
};

void AnswerWhenOpen(TAnswer& Answer) {
  QTimer::singleShot(0, [&Answer] {
    auto* Dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (Dialog == nullptr) return AnswerWhenOpen(Answer);
    Answer.Echo = Dialog->textEchoMode();
    Answer.Held = Dialog->textValue().toStdString();
    Dialog->setTextValue(QString::fromStdString(Answer.Typed));
    if (Answer.Accept)
      Dialog->accept();
    else
      Dialog->reject();
  });
}

}  // namespace

TEST(PasswordQuery, EchoesNothingStartsEmptyAndGivesWhatWasTypedOnlyWhenAccepted) {
  const struct {
    bool Accept;
    const char* Typed;
    bool Result;
    const char* Value;
  } Cases[] = {{true, "s3cret pw", true, "s3cret pw"}, {false, "typed", false, ""}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Typed);
    TAnswer Answer;
    Answer.Accept = Case.Accept;
    Answer.Typed = Case.Typed;
    AnswerWhenOpen(Answer);
    std::string Value = "left from before";
    EXPECT_EQ(PasswordQuery(nullptr, "Publish", "Password:", Value), Case.Result);
    EXPECT_EQ(Answer.Echo, QLineEdit::NoEcho);
    EXPECT_EQ(Answer.Held, "");
    EXPECT_EQ(Value, Case.Value);
  }
}
