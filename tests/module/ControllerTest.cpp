// The controller: registrations, the operations without a form, and a form's life through the
// controller (creation, failed initialisation, closing, outcome and notifications).
#include "module/DLLRPCtrller.h"
#include "module/EXGR05CF.h"
#include "platform/System.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/StdCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace qm {
namespace {

// The module library of this build's framework generation.
#if QM_FRAMEWORK_GENERATION >= 2
const char* const kModuleFile = "/../bin/EXGR05C.so";
#else
// Appended to the test binary's directory in SetUp, so it begins with a slash and climbs one level
// out of that directory to reach the library.
const char* const kModuleFile = "/../bin/earlier/EXGR05C.so";
#endif

// Notifications received, in order.
struct NotifyLog {
  // Codes in the order the controller sent them; the tests compare whole sequences such as 0x100,
  // 0x110, 0x120, 0x130.
  std::vector<int> codes;
  // Has the shape of an OnNotify callback. It casts the opaque data pointer back, appends the code
  // and ignores the sender.
  static void Record(void* data, std::int32_t code, TDLLBaseController*) {
    static_cast<NotifyLog*>(data)->codes.push_back(code);
  }
};

// The controller of the module library as a host gets it: bin/EXGR05C.so, GetController.
class ControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    QString error;
    // On failure Load leaves the reason in error, and the assertion below prints it.
    library = Library::Load(QCoreApplication::applicationDirPath() + kModuleFile, &error);
    ASSERT_TRUE(library) << error.toStdString();
    library->Pin();
    // The exported entry point is looked up by name and cast to the controller factory's type; a
    // missing symbol stops the test before any call.
    auto getController = reinterpret_cast<TGetControllerFunction>(library->Symbol("GetController"));
    ASSERT_NE(getController, nullptr);
    // The fixture owns the controller that GetController returns and frees it in TearDown.
    controller.reset(getController());
    // Wired before any form exists, so the 0x100 that CreateForm sends is already logged.
    controller->OnNotify = {&NotifyLog::Record, &log};
    controller->HostObject = Variant(DispatchPtr(host));
  }
  // Frees the controller, and any form it still holds, while the log, host, dialogs and library
  // are still alive. Destroying it can still send 0x130 into the log, as the last test shows.
  void TearDown() override { controller.reset(); }
  // Creation parameters truncated or padded to count cells. Params(5) is the full set and
  // Params(4) drops the trailing "host", which makes the form's initialisation fail.
  static Variant Params(int count) {
    VariantList cells{"DS", "DEMO", "DEMODB", 0, "host"};
    cells.resize(static_cast<std::size_t>(count));
    return VarArrayOf(cells);
  }
  // The library's form, reached through its window (the library keeps its classes to itself;
  // the layout is the one of these headers).
  TfrmExgr05* Form() const {
    // Without a form GetFormHandle answers 0, so find yields no window and Form() returns nullptr.
    QWidget* window = QWidget::find(static_cast<WId>(controller->GetFormHandle()));
    // The cast is made only after the class-name check, so an unrelated window also gives nullptr.
    return window && InheritsFrom(window, "TfrmExgr05") ? static_cast<TfrmExgr05*>(window) : nullptr;
  }

  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  NotifyLog log;
  // Declared before the controller, so even without TearDown the controller is destroyed before
  // the library it came from.
  std::unique_ptr<Library> library;
  std::unique_ptr<TDLLBaseController> controller;
};

TEST(ControllerRegistration, RefusesWithoutRegisteredClasses) {
  // The registrations are globals set when the module unit loads. They are saved here so the test
  // can clear them and put them back for the tests that follow.
  const TDLLControllerClass registered = DLLControllerClass;
  ASSERT_NE(registered, nullptr) << "the controller unit registers its class at load";
  const TfrmBaseGeneClass formClass = frmBaseGeneClass;
  DLLControllerClass = nullptr;
  try {
    CreateController();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "QMX DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
  }
  DLLControllerClass = registered;
  // Each CreateController call builds its own instance.
  std::unique_ptr<TDLLBaseController> a(CreateController()), b(CreateController());
  EXPECT_NE(a.get(), b.get());
  // Without a form class, CreateForm throws the matching internal error and the controller is left
  // without a form.
  frmBaseGeneClass = nullptr;
  try {
    a->CreateForm(VarArrayOf({"DS"}));
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "QMX DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
  }
  EXPECT_TRUE(a->IsFormFreed());
  frmBaseGeneClass = formClass;
}

// A bare base controller throws on IsFormVisible. DoFormCreated and DoNotify140 still reach
// OnNotify, with 0x100 and 0x140.
TEST(ControllerBase, SlotsWithoutAnOverrideRaiseTheAbstractError) {
  TDLLBaseController base;
  EXPECT_THROW(base.IsFormVisible(), Exception);
  std::vector<int> codes;
  base.OnNotify = {&NotifyLog::Record, &codes};
  base.DoFormCreated();
  base.DoNotify140();
  EXPECT_EQ(codes, (std::vector<int>{0x100, 0x140}));
}

// With no form every query gets a neutral answer: -1 or 0, an empty version, 2 as the modal
// result, and info left as it was. FreeForm and SetFormVisible return quietly.
TEST_F(ControllerTest, AnswersNeutrallyWithoutAForm) {
  Variant info = "untouched";
  EXPECT_EQ(controller->GetFormInfo(info), -1);
  EXPECT_EQ(VarToStr(info), "untouched");
  Variant modal;
  controller->ShowFormModal(modal);
  EXPECT_EQ(modal.ToInt(), 2);
  EXPECT_EQ(controller->IsFormVisible(), 0);
  EXPECT_EQ(controller->GetFormHandle(), 0u);
  EXPECT_TRUE(controller->GetProgramVersion().empty());
  EXPECT_TRUE(controller->IsFormFreed());
  EXPECT_EQ(controller->RunWithParams(VarArrayOf({1, 2})), -1);
  EXPECT_EQ(controller->PassParams(5, VarArrayOf({1})), -1);
  controller->FreeForm();
  controller->SetFormVisible(1);
}

TEST_F(ControllerTest, CreatesInitialisesAndReportsTheForm) {
  // 0 is success, and a created form reports 0x100 at once.
  ASSERT_EQ(controller->CreateForm(Params(5)), 0);
  EXPECT_EQ(log.codes, std::vector<int>{0x100});
  EXPECT_FALSE(controller->IsFormFreed());
  EXPECT_EQ(QString::fromStdU16String(controller->GetProgramVersion()), "870401-0.00.00");
  Variant info;
  ASSERT_EQ(controller->GetFormInfo(info), 0);
  EXPECT_EQ(VarToStr(info[0]), "DS");
  EXPECT_EQ(VarToStr(info[1]), "DEMO");
  EXPECT_EQ(VarToStr(info[2]), "EXGR05");
  EXPECT_EQ(controller->IsFormVisible(), 0);
  controller->SetFormVisible(1);
  // A visible form reads as -1 and a hidden one as 0. Showing it adds 0x110.
  EXPECT_EQ(controller->IsFormVisible(), -1);
  EXPECT_EQ(log.codes, (std::vector<int>{0x100, 0x110}));
  EXPECT_NE(controller->GetFormHandle(), 0u);
}

// The second CreateForm answers -1. Showing the form afterwards still logs a single 0x110, so its
// notifications are not wired twice.
TEST_F(ControllerTest, ASecondCreateFormNeverChainsAHandlerToItself) {
  ASSERT_EQ(controller->CreateForm(Params(5)), 0);
  EXPECT_EQ(controller->CreateForm(Params(5)), -1) << "the form initialises once";
  controller->SetFormVisible(1);
  EXPECT_EQ(log.codes, (std::vector<int>{0x100, 0x110}));
}

// Without the fifth parameter, initialisation shows two error messages and CreateForm answers -1.
// The form asks to close, which only happens once the event loop runs, so qWaitFor spins events
// for up to five seconds until the 0x130 arrives.
TEST_F(ControllerTest, FourCreationParametersFailAndTheFormClosesItself) {
  EXPECT_EQ(controller->CreateForm(Params(4)), -1);
  const auto messages = dialogs->Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_TRUE(messages.front().Text.startsWith("E;000038"));
  EXPECT_TRUE(messages.back().Text.startsWith("E;000006"));
  EXPECT_FALSE(controller->IsFormFreed()) << "the close request waits for the message loop";
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->IsFormFreed(); }, 5000));
  EXPECT_EQ(log.codes.back(), 0x130);
}

TEST_F(ControllerTest, CancelHidesThenDestroysAndHandsOverTheOutcome) {
  ASSERT_EQ(controller->CreateForm(Params(5)), 0);
  controller->SetFormVisible(1);
  ASSERT_EQ(Form()->OutcomeCode, 0);
  // Cancel hides the form (0x120) before it is destroyed (0x130). The controller keeps the
  // outcome: code 2 with an empty value.
  Form()->btnCancel->Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->IsFormFreed(); }, 5000));
  EXPECT_EQ(log.codes, (std::vector<int>{0x100, 0x110, 0x120, 0x130}));
  EXPECT_EQ(controller->ResultCode, 2) << "the Cancel button's outcome";
  EXPECT_TRUE(controller->ResultValue.IsEmpty());
}

// A host that is done with the module when the form is gone frees the controller from its
// 0x130 handler; the controller touches nothing of itself after that notification.
TEST_F(ControllerTest, TheHostMayFreeTheControllerWhenTheFormIsDestroyed) {
  // The handler gets a pointer to the fixture's unique_ptr. Resetting it from inside the 0x130
  // callback frees the controller while that controller is still sending the notification.
  ASSERT_EQ(controller->CreateForm(Params(5)), 0);
  struct Host {
    std::unique_ptr<TDLLBaseController>* controller;
    int outcome = -1;
  } freeing{&controller};
  // Replaces the fixture's logging handler. Only the destroy code acts: it reads the outcome from
  // the sender and then frees it.
  controller->OnNotify = {[](void* data, std::int32_t code, TDLLBaseController* sender) {
                            auto* h = static_cast<Host*>(data);
                            if (code != kNotifyFormDestroy) return;
                            h->outcome = sender->ResultCode;
                            h->controller->reset();
                          },
                          &freeing};
  controller->SetFormVisible(1);
  // A QPointer goes null when the widget is deleted. The wait below therefore watches the form
  // itself, not the controller, which the handler may already have freed.
  QPointer<QWidget> form = Form();
  Form()->btnCancel->Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 5000));
  EXPECT_EQ(controller, nullptr);
  EXPECT_EQ(freeing.outcome, 2);
}

// Null or non-array parameters, and a value block without its values, are refused with -1.
TEST_F(ControllerTest, ExternalParametersReachTheForm) {
  ASSERT_EQ(controller->CreateForm(Params(5)), 0);
  EXPECT_EQ(controller->RunWithParams(Variant::Null()), -1);
  EXPECT_EQ(controller->RunWithParams("not an array"), -1);
  EXPECT_EQ(controller->PassParams(1, VarArrayOf({1})), -1);
  EXPECT_EQ(controller->PassParams(5, VarArrayOf({true})), -1) << "the values are missing";
  // Each name entry pairs a first cell, empty here, with a component name. The values array gives
  // that component's value, so "A" picks the cbo03 item whose text begins with "A", index 9.
  const Variant names = VarArrayOf({VarArrayOf({"", "cbo03"})});
  // The outer array is a mode flag followed by the names and values.
  const Variant inner = VarArrayOf({true, VarArrayOf({names, VarArrayOf({"A"})})});
  EXPECT_EQ(controller->PassParams(5, inner), 0);
  EXPECT_TRUE(Form()->ParameterMode) << "false as mode equals 0";
  EXPECT_EQ(controller->PassParams(9, inner), 0);
  EXPECT_EQ(Form()->cbo03->ItemIndex(), 9);
  // RunWithParams takes its parameter block from the second cell. It also sets AutoRun, and its
  // true mode arrives as -1, which leaves ParameterMode off.
  EXPECT_EQ(controller->RunWithParams(VarArrayOf({Variant(), inner})), 0);
  EXPECT_FALSE(Form()->ParameterMode) << "true is -1, neither 0 nor 1";
  EXPECT_TRUE(Form()->AutoRun);
}

// FreeForm copies the form's outcome to the controller. A narrow string value comes back as a wide
// string, and a form never shown sends no 0x120.
TEST_F(ControllerTest, FreeFormHandsTheJobIdentifierOverAsAutomationText) {
  ASSERT_EQ(controller->CreateForm(Params(5)), 0);
  Form()->OutcomeCode = 1;
  Form()->OutcomeValue = Variant::Narrow("J0001");
  controller->FreeForm();
  EXPECT_TRUE(controller->IsFormFreed());
  EXPECT_EQ(controller->ResultCode, 1);
  EXPECT_EQ(controller->ResultValue.Type(), VarType::WideString);
  EXPECT_EQ(VarToStr(controller->ResultValue), "J0001");
  EXPECT_EQ(log.codes, (std::vector<int>{0x100, 0x130})) << "never shown, so never hidden";
}

// Destroying the controller deletes its form at once, with no event-loop wait, and still sends
// 0x130.
TEST_F(ControllerTest, DestroyingTheControllerFreesItsForm) {
  ASSERT_EQ(controller->CreateForm(Params(5)), 0);
  QPointer<QWidget> form = Form();
  controller.reset();
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(log.codes.back(), 0x130);
}

}  // namespace
}  // namespace qm
