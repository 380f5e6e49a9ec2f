// Forms and controls: ownership, alignment, tab order, focus events, key routing, closing.
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace qm {
namespace {

// A shown, active form with a panel holding two edits, and a third edit outside the panel.
class FormsTest : public test::FormTest {
 protected:
  // The panel is made first, so it takes tab order 0 on the form. first and second get 0 and 1
  // inside the panel, and outside follows the panel on the form. The form owns all four controls,
  // whatever their parent.
  void SetUp() override {
    test::FormTest::SetUp();
    panel = new TPanel(form, form);
    panel->SetName("pnlEdits");
    first = MakeEdit("edFirst", panel);
    second = MakeEdit("edSecond", panel);
    outside = MakeEdit("edOutside", form);
  }

  // The owner is always the form and the parent is the given control, so freeing and layout are
  // tested apart.
  TEdit* MakeEdit(const char* name, TWinControl* parent) {
    auto* edit = new TEdit(form, parent);
    edit->SetName(name);
    return edit;
  }
  // Records OnEnter and OnExit of the given controls as "enter:name" / "exit:name".
  void Track(std::initializer_list<TWinControl*> controls) {
    for (TWinControl* c : controls) {
      // The handlers capture the control pointer, so they are only valid while the fixture's
      // controls live.
      c->SetOnEnter(TNotifyEvent::Of([this, c](QObject*) { log << "enter:" + c->Name(); }));
      c->SetOnExit(TNotifyEvent::Of([this, c](QObject*) { log << "exit:" + c->Name(); }));
    }
  }

  TPanel* panel = nullptr;
  TEdit* first = nullptr;
  TEdit* second = nullptr;
  TEdit* outside = nullptr;
  QStringList log;
};

TEST_F(FormsTest, OwnerFreesItsComponentsAndForgetsThoseFreedElsewhere) {
  // Four components: the panel and the three edits from SetUp.
  EXPECT_EQ(form->ComponentCount(), 4);
  // The lookup ignores case: "EDSECOND" finds edSecond.
  EXPECT_EQ(form->FindComponent("EDSECOND"), second);
  // Deleting directly, without Free, must still drop the edit from its owner's list, so the count
  // falls to 3.
  delete second;
  EXPECT_EQ(form->ComponentCount(), 3);
  EXPECT_EQ(form->FindComponent("edSecond"), nullptr);
  // QPointer becomes null when the object is destroyed, which shows that freeing the form also
  // freed first even though its parent is the panel.
  QPointer<TEdit> watch(first);
  form->Free();
  EXPECT_TRUE(watch.isNull());
}

// Worked layout on the 400x300 client area. alBottom takes a 43-high strip at y 257. alLeft then
// takes 151 wide over the remaining 257 rows. alClient gets x 151 and width 249.
TEST_F(FormsTest, AlignedChildrenShareTheClientArea) {
  auto* bottom = new TPanel(form, form);
  bottom->SetHeight(43);
  bottom->SetAlign(alBottom);
  auto* left = new TPanel(form, form);
  left->SetWidth(151);
  left->SetAlign(alLeft);
  panel->SetAlign(alClient);
  EXPECT_EQ(bottom->geometry(), QRect(0, 300 - 43, 400, 43));
  EXPECT_EQ(left->geometry(), QRect(0, 0, 151, 300 - 43));
  EXPECT_EQ(panel->geometry(), QRect(151, 0, 400 - 151, 300 - 43));
  // Resizing re-aligns: the client panel's width becomes 500 - 151 = 349.
  form->SetWidth(500);
  EXPECT_EQ(panel->Width(), 500 - 151);
}

TEST_F(FormsTest, TabOrderIsExplicitPerParent) {
  EXPECT_EQ(first->TabOrder(), 0);
  EXPECT_EQ(second->TabOrder(), 1);
  // Moving second to 0 pushes first to 1. Tab order stays a dense sequence per parent.
  second->SetTabOrder(0);
  EXPECT_EQ(first->TabOrder(), 1);
  const std::vector<TWinControl*> expected = {panel, second, first, outside};
  // The list walks depth first: the panel, then its children in their tab order, then outside.
  EXPECT_EQ(form->TabOrderList(), expected);
  ShowActive();
  Focus(second);
  QTest::keyClick(second->Face(), Qt::Key_Tab);
  EXPECT_TRUE(first->Focused());
  QTest::keyClick(first->Face(), Qt::Key_Tab);
  EXPECT_TRUE(outside->Focused());
  QTest::keyClick(outside->Face(), Qt::Key_Tab);  // wraps around
  EXPECT_TRUE(second->Focused());
}

TEST_F(FormsTest, FocusMovesFireExitUpToTheCommonParentThenEnterDownward) {
  Track({panel, first, second, outside});
  ShowActive();
  Focus(first);
  log.clear();
  Focus(second);
  // Builds {"exit:edFirst", "enter:edSecond"}. The panel fires nothing because both edits share
  // it.
  EXPECT_EQ(log, QStringList({"exit:edSecond"}).replaceInStrings("edSecond", "edFirst") +
                     QStringList{"enter:edSecond"});
  log.clear();
  Focus(outside);
  // Leaving the panel fires exits from the inside out: the edit, then the panel.
  EXPECT_EQ(log, (QStringList{"exit:edSecond", "exit:pnlEdits", "enter:edOutside"}));
  log.clear();
  Focus(first);
  // Entering goes from the outside in: the panel, then the edit.
  EXPECT_EQ(log, (QStringList{"exit:edOutside", "enter:pnlEdits", "enter:edFirst"}));
}

TEST_F(FormsTest, ExitHandlerThatKeepsTheFocusStopsTheMove) {
  ShowActive();
  Focus(first);
  // An exit handler that takes the focus back must cancel the pending move.
  first->SetOnExit(TNotifyEvent::Of([this](QObject*) { first->SetFocus(); }));
  bool secondEntered = false;
  second->SetOnEnter(TNotifyEvent::Of([&](QObject*) { secondEntered = true; }));
  second->SetFocus();
  // Lets the queued focus change run before the checks.
  ProcessMessages();
  EXPECT_TRUE(first->Focused());
  EXPECT_FALSE(secondEntered);
  EXPECT_EQ(form->ActiveControl(), first);
}

// With key preview on, the form's OnKeyDown runs before the edit's. Zeroing the key consumes it,
// so X never reaches the edit. A reaches both and is then upper-cased by OnKeyPress, giving
// "form", "form", "edit" and the text "A".
TEST_F(FormsTest, FormPreviewsKeysAndMayConsumeThem) {
  form->SetKeyPreview(true);
  QStringList seen;
  form->SetOnKeyDown(TKeyEvent::Of([&](QObject*, int& key, TShiftState) {
    seen << "form";
    if (key == Qt::Key_X) key = 0;
  }));
  first->SetOnKeyDown(TKeyEvent::Of([&](QObject*, int&, TShiftState) { seen << "edit"; }));
  first->SetOnKeyPress(TKeyPressEvent::Of([](QObject*, QChar& c) { c = c.toUpper(); }));
  ShowActive();
  Focus(first);
  QTest::keyClick(first->Face(), Qt::Key_X);
  QTest::keyClick(first->Face(), Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(first->GetText(), "A");
  EXPECT_EQ(seen, (QStringList{"form", "form", "edit"}));
}

TEST_F(FormsTest, EscapeClicksTheCancelButton) {
  auto* cancel = new TButton(form, form);
  cancel->SetCancel(true);
  int clicks = 0;
  cancel->SetOnClick(TNotifyEvent::Of([&](QObject*) { ++clicks; }));
  ShowActive();
  Focus(first);
  // Escape pressed in an edit is routed to the form's button whose Cancel is set.
  QTest::keyClick(first->Face(), Qt::Key_Escape);
  EXPECT_EQ(clicks, 1);
}

TEST_F(FormsTest, CloseWithFreeActionFreesTheFormFromTheEventLoop) {
  QStringList events;
  // caFree asks that the form be freed after closing, not just hidden.
  form->SetOnClose(TCloseEvent::Of([](QObject*, TCloseAction& action) { action = caFree; }));
  form->SetOnHide(TNotifyEvent::Of([&](QObject*) { events << "hide"; }));
  form->SetOnDestroy(TNotifyEvent::Of([&](QObject*) { events << "destroy"; }));
  ShowActive();
  // PostMessage only queues the close. The form becomes null once the event loop has freed it,
  // which is waited for up to 2000 ms.
  PostMessage(form, WM_CLOSE);
  EXPECT_FALSE(form.isNull());  // nothing happens before the loop runs
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 2000));
  // OnHide fires before OnDestroy.
  EXPECT_EQ(events, (QStringList{"hide", "destroy"}));
}

TEST_F(FormsTest, ChildrenFollowTheParentFontUntilGivenTheirOwn) {
  form->Font()->SetName("Tahoma");
  // The test expects a negative height of -13 to show as a 13-pixel font.
  form->Font()->SetHeight(-13);
  EXPECT_EQ(first->Font()->Name(), "Tahoma");
  EXPECT_TRUE(first->ParentFont());
  // Giving the edit its own font name clears ParentFont, so later changes on the form no longer
  // reach it while second still follows.
  first->Font()->SetName("SimSun");
  EXPECT_FALSE(first->ParentFont());
  form->Font()->SetName("Arial");
  EXPECT_EQ(first->Font()->Name(), "SimSun");
  EXPECT_EQ(second->Font()->Name(), "Arial");
  // What the widgets show: a control made on the form now shows the form's font, and later
  // changes of it.
  auto* combo = new TComboBox(form, panel);
  // The new combo box starts with the form's current font and follows later changes to it.
  EXPECT_EQ(combo->Face()->font().family(), QStringLiteral("Arial"));
  EXPECT_EQ(first->Face()->font().family(), QStringLiteral("SimSun"));
  form->Font()->SetName("Tahoma");
  EXPECT_EQ(combo->Face()->font().family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(combo->Face()->font().pixelSize(), 13);
}

TEST_F(FormsTest, VisibleAndEnabledAreTheControlsOwnFlags) {
  // Visible and Enabled report the control's own flags, not whether its parents are shown or
  // enabled.
  EXPECT_TRUE(first->Visible());  // form not shown yet: the control is still visible itself
  panel->SetEnabled(false);
  EXPECT_TRUE(first->Enabled());
  ShowActive();
  // CanFocus does consider the parents: the disabled panel makes first unfocusable although its
  // own Enabled is true.
  EXPECT_FALSE(first->CanFocus());
  panel->SetEnabled(true);
  first->Hide();
  EXPECT_FALSE(first->Visible());
  // A hidden control cannot take focus, while its sibling still can.
  EXPECT_FALSE(first->CanFocus());
  EXPECT_TRUE(second->CanFocus());
}

TEST_F(FormsTest, ScriptedDialogsRecordAMessageRaisedInsideAFormEvent) {
  // Scripted dialogs record each message and answer from the queued results, here mrNo, without
  // showing a window.
  ScopedScriptedDialogs dialogs;
  dialogs->AnswerMessages({mrNo});
  TModalResult answer = mrNone;
  first->SetOnExit(TNotifyEvent::Of([&](QObject*) {
    answer = MessageDlg("日期错误", mtError, TMsgDlgButtons(mbYes | mbNo));
  }));
  ShowActive();
  Focus(first);
  // Moving the focus fires first's OnExit, which raises the message from inside the form event.
  Focus(second);
  ASSERT_EQ(dialogs->Messages().size(), 1u);
  EXPECT_EQ(dialogs->Messages()[0].Text, "日期错误");
  EXPECT_EQ(dialogs->Messages()[0].Type, mtError);
  EXPECT_EQ(dialogs->Messages()[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
  EXPECT_EQ(answer, mrNo);
}

TEST_F(FormsTest, ModalFormsRunThroughTheDialogService) {
  ScopedScriptedDialogs dialogs;
  auto* dialog = CreateForm<TForm>(nullptr);
  dialog->SetCaption("选择");
  auto* ok = new TButton(dialog, dialog);
  ok->SetModalResult(mrOk);
  // The script clicks ok, whose ModalResult ends the modal run with mrOk. The script's own return
  // value is mrNone.
  dialogs->AnswerForm([ok](TCustomForm&) {
    ok->Click();
    return mrNone;
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  // With no script left, the service answers mrCancel. Both runs are recorded.
  EXPECT_EQ(dialog->ShowModal(), mrCancel);  // unscripted
  ASSERT_EQ(dialogs->Records().size(), 2u);
  EXPECT_EQ(dialogs->Records()[0].Kind, "form");
  EXPECT_EQ(dialogs->Records()[0].Caption, "选择");
  EXPECT_FALSE(dialog->Modal());
  // The dialog has no owner, so it must be freed by hand.
  dialog->Free();
}

}  // namespace
}  // namespace qm
