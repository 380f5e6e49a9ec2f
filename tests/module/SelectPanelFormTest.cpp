// A job form with three selection panels (a range, a list and the user's choice between them):
// the lookup window fills their edits and lists, several rows at a time, and the form saves
// their values and restores them exactly into a new form.
#include "controls/F2Button.h"
#include "controls/SelectPnl.h"
#include "framework/BaseOpt.h"
#include "framework/PanelLookup.h"
#include "controls/Parts.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace qm {
namespace {

class TfrmPanelJob : public TfrmBaseOpt {
 public:
  explicit TfrmPanelJob(TComponent* owner) : TfrmBaseOpt(owner) {
    SetName(QStringLiteral("frmExgPanels"));
    spRange = MakePart<TSelectPanel>(this, tsOption1, "spRange");
    spRange->SetCaption("客户");
    spRange->SetValueType(vt_Number);
    spList = MakePart<TSelectPanel>(this, tsOption1, "spList");
    spList->SetCaption("仓库");
    spList->SetStyle(sp_Discrete);
    spList->SetCheckDuplicate(cd_CaseInsensitive);
    spChoice = MakePart<TSelectPanel>(this, tsOption1, "spChoice");
    spChoice->SetCaption("人员");
    spChoice->SetStyle(sp_UserChoice);
  }
  // The panels' parts look up users; every other control does what the option form does.
  void F2KeyAction(int key, TWinControl* control) override {
    if (TSelectPanel* panel = PanelOfPart(control)) {
      LookupIntoPanel(*this, *panel, control, QStringLiteral("QMXMA"), QStringLiteral("04"),
                      VarArrayOf({QString()}));
      return;
    }
    TfrmBaseOpt::F2KeyAction(key, control);
  }

  TSelectPanel* spRange;
  TSelectPanel* spList;
  TSelectPanel* spChoice;
};

// What a panel holds, for comparing two panels.
struct PanelState {
  bool userChoice;
  QString begin, final;
  std::vector<TPanelRow> rows;
  bool operator==(const PanelState&) const = default;
};

PanelState StateOf(const TSelectPanel& panel) {
  return {panel.UserChoice(), panel.edBegin->GetText(), panel.edFinal->GetText(),
          panel.ListBox->Rows().Rows};
}

class SelectPanelFormTest : public testing::Test {
 protected:
  void SetUp() override {
    host->AddService("Com_F2Window", Variant(DispatchPtr(lookup)));
    lookup->On("F2GetData", [this](VariantList& args) -> Variant {
      const Variant request = args.at(0);
      requests.push_back(request);
      if (request.Cell(3).ToBool())  // several rows asked for
        return VarArrayOf({VarArrayOf({"U02", "王五", "13800000002"}),
                           VarArrayOf({"u01", "李四", "13800000001"}),
                           VarArrayOf({"U01", "李四", "13800000001"})});
      return VarArrayOf({QStringLiteral("U0%1").arg(requests.size()), "张三"});
    });
    form = Open();
  }
  void TearDown() override {
    for (auto* f : {form.data(), copy.data()})
      if (f) f->Free();
  }
  TfrmPanelJob* Open() {
    auto* f = CreateForm<TfrmPanelJob>(nullptr);
    f->SetModulePath("/opt/qmx/C_PKG/EXGR05C.so");
    f->HostObject = Variant(DispatchPtr(host));
    EXPECT_TRUE(f->InitWithParams(VarArrayOf({"DS", "DEMO", "DEMODB", 0, "host"})));
    dialogs->Clear();
    return f;
  }
  // A click on a lookup button, and the request it posts to the form delivered.
  static void Press(TControl* button) {
    button->Click();
    QCoreApplication::sendPostedEvents();
  }

  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  std::shared_ptr<test::ScriptedObject> lookup = std::make_shared<test::ScriptedObject>();
  std::vector<Variant> requests;
  QPointer<TfrmPanelJob> form;
  QPointer<TfrmPanelJob> copy;
};

TEST_F(SelectPanelFormTest, LookupsFillThePanelsAndTheirValuesComeBackExactly) {
  form->Show();
  QApplication::setActiveWindow(form);
  // Range: each lookup button fills its own edit with the code of the row picked.
  Press(form->spRange->btnBegin);
  Press(form->spRange->btnFinal);
  EXPECT_EQ(form->spRange->edBegin->GetText(), "U01");
  EXPECT_EQ(form->spRange->edFinal->GetText(), "U02");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].Cell(3).ToBool()) << "one row for an edit";

  // List: several rows picked at once, sorted, the duplicate in another case removed.
  Press(form->spList->btnList);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[2].Cell(3).ToBool()) << "several rows for a list";
  QStringList captions;
  for (const TPanelRow& row : form->spList->ListBox->Rows().Rows) captions << row.Caption;
  EXPECT_EQ(captions, (QStringList{"u01", "U02"}));
  EXPECT_EQ(form->spList->ListBox->Rows().Rows[0].SubTexts,
            (QStringList{"李四", "13800000001"}));

  // The user's choice: the list in use, filled by F2 in the list itself.
  form->spChoice->SetUserChoice(false);
  form->spChoice->ListBox->SetFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(form->spChoice->ListBox->Items()->Count(), 3) << "no duplicate check there";

  // Saved as a scheme and restored into a new form: the same values in every panel.
  form->BuildSchemeProperties();
  const QString names = form->SchemeProperties;
  for (const char* panel : {"spRange.style;", "spList.style;", "spChoice.style;"})
    EXPECT_TRUE(names.contains(panel)) << panel;
  auto server = std::make_shared<test::ScriptedObject>();
  Variant stored;
  server->On("InsertConTable", [&](VariantList& args) -> Variant {
    stored = args.at(0);
    return QString();
  });
  form->AppServer = Variant(DispatchPtr(server));
  ASSERT_TRUE(form->SaveScheme(names, "三个面板", false));
  ASSERT_TRUE(stored.IsArray());
  EXPECT_EQ(stored.Cell(4).ToString(), names);

  copy = Open();
  copy->spChoice->SetUserChoice(true);
  ASSERT_TRUE(copy->ApplySavedValues(stored.Cell(4).ToString(), stored.Cell(5).ToString()));
  for (auto [saved, restored] : {std::pair{form->spRange, copy->spRange},
                                 std::pair{form->spList, copy->spList},
                                 std::pair{form->spChoice, copy->spChoice}}) {
    SCOPED_TRACE(saved->Name().toStdString());
    EXPECT_TRUE(StateOf(*saved) == StateOf(*restored));
    EXPECT_EQ(restored->Style(), saved->Style());
  }
  EXPECT_FALSE(copy->spChoice->UserChoice()) << "the list was in use";
}

// A part that is not one of a panel's lookup parts asks for nothing; a cancelled lookup
// changes nothing.
TEST_F(SelectPanelFormTest, NothingIsTakenWithoutAPanelPartOrAPick) {
  lookup->On("F2GetData", [this](VariantList& args) -> Variant {
    requests.push_back(args.at(0));
    return Variant();
  });
  form->spRange->edBegin->SetText("A");
  EXPECT_FALSE(LookupIntoPanel(*form, *form->spRange, form->spRange->edBegin, "QMXMA", "04",
                               VarArrayOf({QString()})));
  EXPECT_EQ(form->spRange->edBegin->GetText(), "A");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Cell(4).ToString(), "A") << "the edit's text is the search text";
  EXPECT_FALSE(LookupIntoPanel(*form, *form->spRange, form->spList->ListBox, "QMXMA", "04",
                               VarArrayOf({QString()})));
  EXPECT_EQ(requests.size(), 1u) << "another panel's list";
  EXPECT_EQ(PanelOfPart(form->edPrintDate), nullptr);
  EXPECT_EQ(PanelOfPart(form->spList->ListBox), form->spList);
}

}  // namespace
}  // namespace qm
