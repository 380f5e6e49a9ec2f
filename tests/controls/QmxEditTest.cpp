// Labelled edits: the caption label beside the edit and following it, the lookup button of
// the data-aware edit, the field link, and their texts as forms convert and find them.
#include "controls/QmxEdit.h"

#include <gtest/gtest.h>

#if QM_FRAMEWORK_GENERATION >= 2

#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "language/CodeConverter.h"
#include "language/LanguageController.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Properties.h"
#include "tests/language/LanguageTestSupport.h"

#include <QApplication>
#include <QTest>

namespace qm {
namespace {

// A form that records the lookup requests it receives.
class LookupForm : public TForm {
 public:
  explicit LookupForm(TComponent* owner) : TForm(owner) {}
  std::vector<QObject*> requests;

 protected:
  // The request's LParam carries the asking control. It is stored before the base WndProc runs, so
  // the message still gets its normal handling.
  void WndProc(TMessage& message) override {
    if (message.Msg == WM_LOOKUP_REQUEST)
      requests.push_back(reinterpret_cast<QObject*>(message.LParam));
    TForm::WndProc(message);
  }
};

// Fixture: a labelled edit with a button, named edCust, on a 400x300 form. The edit sits at
// (100,50) with size 121x21 and the label is fixed at 40x13, so every expected label rectangle
// follows from these numbers.
class QmxEditTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<LookupForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    edit = new TQmBtnDBEdit(form, form);
    edit->SetName(QStringLiteral("edCust"));
    // With AutoSize on, the label would size itself to its caption and the expected rectangles
    // would depend on the font.
    edit->EditLabel()->SetAutoSize(false);
    edit->EditLabel()->SetBounds(0, 0, 40, 13);
    edit->SetBounds(100, 50, 121, 21);
  }
  void TearDown() override { form->Free(); }
  // Only the tests that click or move focus call this, and it must come before those steps.
  void Activate() {
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  LookupForm* form = nullptr;
  TQmBtnDBEdit* edit = nullptr;
};

TEST_F(QmxEditTest, TheLabelSitsOnTheChosenSide) {
  struct Row {
    TQmEdit::TLabelPosition position;
    int spacing;
    QPoint at;
  };
  // Rows traced: above gives top 50-13-4 = 33; left gives x 100-40-4 = 56 and y 50+(21-13)/2 = 54,
  // centred on the edit. Spacing 0 puts the label flush at 60. For -3 the label stays flush
  // because the negative value is ignored and the 0 from the row before remains.
  const Row rows[] = {
      {TQmEdit::lpAbove, 4, {100, 50 - 13 - 4}},  {TQmEdit::lpBelow, 4, {100, 50 + 21 + 4}},
      {TQmEdit::lpLeft, 4, {100 - 40 - 4, 54}},   {TQmEdit::lpRight, 4, {100 + 121 + 4, 54}},
      {TQmEdit::lpLeft, 0, {100 - 40, 54}},       {TQmEdit::lpLeft, -3, {100 - 40, 54}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.position << " " << row.spacing);
    edit->SetLabelPosition(row.position);
    edit->SetLabelSpacing(row.spacing);
    EXPECT_EQ(edit->EditLabel()->geometry(), QRect(row.at, QSize(40, 13)));
  }
  EXPECT_EQ(edit->LabelSpacing(), 0) << "a negative spacing is ignored";
}

TEST_F(QmxEditTest, LabelAndButtonFollowTheEdit) {
  auto* panel = new TPanel(form, form);
  panel->SetBounds(0, 100, 400, 100);
  // Reparenting the edit moves its label and button onto the panel as well, so the positions below
  // are in panel coordinates.
  edit->SetParent(panel);
  edit->SetBounds(60, 10, 100, 25);
  TLabel* label = edit->EditLabel();
  EXPECT_EQ(label->Parent(), panel);
  EXPECT_EQ(edit->Button()->Parent(), panel);
  // Default left side and spacing 4: x = 60-40-4 = 16, y = 10+(25-13)/2 = 16, centred on the
  // 25-high edit.
  EXPECT_EQ(label->geometry(), QRect(60 - 40 - 4, 10 + (25 - 13) / 2, 40, 13));
  // The button is square at the edit's height of 25, placed after a default gap of 2: 60+100+2 =
  // 162.
  EXPECT_EQ(edit->Button()->geometry(), QRect(60 + 100 + 2, 10, 25, 25));
  edit->SetButtonSpacing(6);
  EXPECT_EQ(edit->Button()->Left(), 60 + 100 + 6);
  // Enabling and showing the edit are passed on to both the label and the button.
  edit->SetEnabled(false);
  EXPECT_FALSE(label->Enabled());
  EXPECT_FALSE(edit->Button()->Enabled());
  edit->SetVisible(false);
  EXPECT_FALSE(label->Visible());
  EXPECT_FALSE(edit->Button()->Visible());
  edit->SetVisible(true);
  EXPECT_TRUE(label->Visible());
}

TEST_F(QmxEditTest, PartsFreedFromOutsideAreForgotten) {
  // Freeing the parts directly must clear the edit's pointers, and the later calls must then work
  // without them.
  delete edit->EditLabel();
  delete edit->Button();
  EXPECT_EQ(edit->EditLabel(), nullptr);
  EXPECT_EQ(edit->Button(), nullptr);
  edit->SetBounds(10, 10, 80, 21);  // places nothing, and does not fail
  edit->SetCaption(QStringLiteral("客户"));
  edit->SetButtonHint(QStringLiteral("查询"));
  edit->SetEnabled(false);
  // With the label and button gone, Caption and ButtonHint read empty, so the setters above stored
  // nothing.
  EXPECT_EQ(edit->Caption(), QString());
  EXPECT_EQ(edit->ButtonHint(), QString());
}

TEST_F(QmxEditTest, TheButtonOpensTheDialogOrAsksTheFormForTheLookup) {
  Activate();
  // The default button is expected under the name "F2Button" with glyph index 8 and a loaded
  // image.
  ASSERT_EQ(edit->Button()->Name(), QStringLiteral("F2Button"));
  EXPECT_EQ(edit->Button()->GlyphIndex(), 8);
  EXPECT_FALSE(edit->Button()->Glyph()->Empty()) << "the general lookup image";
  edit->SetGlyphIndex(9);
  EXPECT_EQ(edit->Button()->GlyphIndex(), 9);

  // Without an OnDialog handler, a click focuses the edit and sends the form one lookup request
  // that carries the edit.
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  ProcessMessages();
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(form->requests, std::vector<QObject*>{edit});

  std::vector<QObject*> dialogs;
  edit->SetOnDialog(TNotifyEvent::Of([&](QObject* sender) { dialogs.push_back(sender); }));
  // Once OnDialog is set, a click calls it with the edit as sender, and the form gets no further
  // request.
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  ProcessMessages();
  EXPECT_EQ(dialogs, std::vector<QObject*>{edit});
  EXPECT_EQ(form->requests.size(), 1u) << "OnDialog replaces the lookup";
}

TEST_F(QmxEditTest, ShowsItsFieldAndWritesTheTypedTextBack) {
  Activate();
  auto* data = new TClientDataSet(form);
  data->AddField(QStringLiteral("CUST"), TFieldType::ftString)
      ->SetDisplayLabel(QStringLiteral("客户编号"));
  data->SetData({QStringLiteral("CUST")}, {{Variant(QStringLiteral("C001"))}});
  auto* source = new TDataSource(form);
  source->SetDataSet(data);
  // The field name is given in lower case yet finds "CUST", so the lookup ignores case.
  edit->SetDataField(QStringLiteral("cust"));
  edit->SetDataSource(source);
  EXPECT_EQ(edit->GetText(), QStringLiteral("C001"));

  edit->SetFocus();
  edit->SetText(QStringLiteral("C002"));
  auto* other = new TEdit(form, form);
  // Focus leaving the edit writes the typed text into the field, which puts the dataset into edit
  // state.
  other->SetFocus();
  EXPECT_TRUE(data->Editing());
  EXPECT_EQ(data->FieldByName(QStringLiteral("CUST"))->Text(), QStringLiteral("C002"));

  // An attached label finds the field through the edit's published properties.
  auto* label = new TDBLabel(form, form);
  // The label's caption comes from the field's display label, reached through the edit it focuses.
  label->SetFocusControl(edit);
  EXPECT_EQ(label->Caption(), QStringLiteral("客户编号"));
}

TEST_F(QmxEditTest, TheConverterTurnsCaptionAndButtonHintButNotTheText) {
  test::Installation installation(test::CodePages{QStringLiteral("936"), QStringLiteral("950")});
  edit->SetCaption(QStringLiteral("客户编号"));
  edit->SetButtonHint(QStringLiteral("选择客户"));
  edit->SetText(QStringLiteral("资料"));
  TCodeConverter converter(nullptr);
  ASSERT_EQ(converter.UIConvertMode, 2);
  // The label caption and the button hint come back in their converted forms, while the edit's
  // text counts as data and keeps its characters.
  converter.ConvertForm(form);
  EXPECT_EQ(edit->EditLabel()->Caption(), QStringLiteral("客戶編號"));
  EXPECT_EQ(edit->ButtonHint(), QStringLiteral("選擇客戶"));
  EXPECT_EQ(edit->GetText(), QStringLiteral("资料"));
}

TEST_F(QmxEditTest, ALanguagePackageReplacesItsTexts) {
  test::Installation installation(test::CodePages{QStringLiteral("936")});
  // The package addresses the edit by its name and sets both its own properties and a dotted path
  // into its label's font.
  installation.WritePackage(QStringLiteral("CHS"), QStringLiteral("TfrmTest"),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TfrmTest>"
                            "<edCust Caption=\"Customer\" ButtonHint=\"Find a customer\" "
                            "LabelPosition=\"lpAbove\" EditLabel.Font.Name=\"SimSun\"/>"
                            "</TfrmTest>\n");
  TQmLangController controller(nullptr);
  controller.SetLangPackageName(QStringLiteral("TfrmTest"));
  controller.SetActive(true);
  controller.GetReader()->ReadComponent(form);
  EXPECT_EQ(edit->EditLabel()->Caption(), QStringLiteral("Customer"));
  EXPECT_EQ(edit->ButtonHint(), QStringLiteral("Find a customer"));
  EXPECT_EQ(edit->LabelPosition(), TQmEdit::lpAbove);
  EXPECT_EQ(edit->EditLabel()->Font()->Name(), QStringLiteral("SimSun"));
  // After the package sets lpAbove, the label is placed again: top 50-13-4 = 33 with the default
  // spacing of 4.
  EXPECT_EQ(edit->EditLabel()->Top(), 50 - 13 - 4) << "placed for its new side";
}

TEST_F(QmxEditTest, PublishesWhatFormsAndPackagesFindItBy) {
  // The property is found by a lower-case name, and its text form is the enum name.
  const auto position = GetPropInfo(edit, QStringLiteral("labelposition"));
  ASSERT_TRUE(position);
  EXPECT_EQ(position->Kind(), TTypeKind::tkEnumeration);
  EXPECT_EQ(position->TypeName(), QStringLiteral("TLabelPosition"));
  EXPECT_EQ(GetPropText(edit, *position), QStringLiteral("lpLeft"));
  // Blanks around the enum name are accepted when it is set from text.
  SetPropText(edit, *position, QStringLiteral(" lpAbove "));
  EXPECT_EQ(edit->LabelPosition(), TQmEdit::lpAbove);
  // A language package writes the caption and the label's font by path.
  EXPECT_TRUE(TrySetPropByPath(edit, QStringLiteral("Caption"), QStringLiteral("Customer")));
  EXPECT_EQ(edit->EditLabel()->Caption(), QStringLiteral("Customer"));
  EXPECT_TRUE(TrySetPropByPath(edit, QStringLiteral("EditLabel.Font.Name"),
                               QStringLiteral("SimSun")));
  EXPECT_EQ(edit->EditLabel()->Font()->Name(), QStringLiteral("SimSun"));
  for (const char* name : {"ButtonSpacing", "GlyphIndex", "ButtonHint", "OnDialog", "DataSource",
                           "DataField", "LabelSpacing", "Text"})
    EXPECT_TRUE(HasPublishedProp(edit, QString::fromLatin1(name))) << name;
  // A plain TQmEdit also creates a label named "EditLabel" whose focus control is the edit.
  auto* plain = new TQmEdit(form, form);
  EXPECT_EQ(plain->EditLabel()->FocusControl(), plain);
  EXPECT_EQ(plain->EditLabel()->Name(), QStringLiteral("EditLabel"));
}

}  // namespace
}  // namespace qm

#else

// The earlier generation has no labelled edits.
TEST(QmxEditTest, EarlierGenerationHasNone) { GTEST_SKIP(); }

#endif
