// Attached labels: placement beside their control and the one-label-per-control rule.
#include "controls/DBLabel.h"
#include "platform/widgets/DBClient.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace qm {

// A data source and a data-aware edit, as far as an attached label looks at them.
class TFakeSource : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(QObject* DataSet MEMBER dataSet)

 public:
  using TNonVisualComponent::TNonVisualComponent;
  // Exposed as a property, so the label can read the data set by name, as it would from a real
  // data source.
  QObject* dataSet = nullptr;
};

class TFakeDBEdit : public TEdit {
  Q_OBJECT
  Q_PROPERTY(QObject* DataSource MEMBER dataSource)
  Q_PROPERTY(QString DataField MEMBER dataField)

 public:
  using TEdit::TEdit;
  // DataSource and DataField are published the same way, which is all the label reads from a
  // data-aware edit.
  QObject* dataSource = nullptr;
  QString dataField;
};

namespace {

class DBLabelTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    edit = new TEdit(form, form);
    edit->SetBounds(87, 15, 65, 21);
  }
  void TearDown() override { form->Free(); }

  // A 65 x 13 label, attached with the given side and gap (owned by the form, as designed).
  TDBLabel* Attach(TDBLabel::TPos pos, int gap, TWinControl* control) {
    // The form owns the label, and AutoSize is turned off so the 65 x 13 size used in the expected
    // positions stays fixed.
    auto* label = new TDBLabel(form, form);
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 65, 13);
    label->SetPos(pos);
    label->SetGap(gap);
    label->SetFocusControl(control);
    return label;
  }

  TForm* form = nullptr;
  TEdit* edit = nullptr;
};

TEST_F(DBLabelTest, PlacesItselfBesideItsControl) {
  struct Row {
    const char* name;
    TDBLabel::TPos pos;
    QRect control;
    QPoint expected;
  };
  // With gap 4: to the left x = 87 - 4 - 65 = 18, y = 15 + (21 - 13) / 2 = 19. Above a control at
  // y = 5, 5 - 4 - 13 = -12 is clamped to 0. Left of a control at x = 20, 20 - 4 - 65 = -49 is
  // clamped to 0.
  const Row rows[] = {
      {"left, centred on the edit", TDBLabel::psLeft, {87, 15, 65, 21}, {18, 19}},
      {"right", TDBLabel::psRight, {87, 15, 65, 21}, {87 + 65 + 4, 19}},
      {"below", TDBLabel::psBottom, {87, 15, 65, 21}, {87, 15 + 21 + 4}},
      {"above, never above the parent", TDBLabel::psTop, {87, 5, 65, 13}, {87, 0}},
      {"left of an equally high control", TDBLabel::psLeft, {87, 30, 65, 13}, {18, 30}},
      {"left, never beyond the left edge", TDBLabel::psLeft, {20, 15, 65, 21}, {0, 19}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* control = new TEdit(form, form);
    control->SetBounds(row.control.x(), row.control.y(), row.control.width(),
                       row.control.height());
    const TDBLabel* label = Attach(row.pos, 4, control);
    EXPECT_EQ(QPoint(label->Left(), label->Top()), row.expected);
    // Not bound to a data field, the label keeps its default caption.
    EXPECT_EQ(label->Caption(), "挂靠标签");
  }
}

TEST_F(DBLabelTest, WithoutAutoAlignKeepsItsBounds) {
  auto* label = new TDBLabel(form, form);
  // With AutoAlign off, neither attaching nor a new gap moves or resizes the label.
  label->SetAutoAlign(false);
  label->SetBounds(5, 6, 40, 13);
  label->SetFocusControl(edit);
  label->SetGap(10);
  EXPECT_EQ(label->geometry(), QRect(5, 6, 40, 13));
}

TEST_F(DBLabelTest, RefusesASecondLabelForTheSameControl) {
  // Captures message boxes, so the refusal can be read back instead of shown.
  ScopedScriptedDialogs dialogs;
  // Labels placed on a panel that also owns them, as a designer's sub-panel does.
  auto* panel = new TPanel(form, form);
  auto* inner = new TEdit(form, panel);
  auto* first = new TDBLabel(panel, panel);
  auto* second = new TDBLabel(panel, panel);
  first->SetFocusControl(inner);
  second->SetFocusControl(inner);
  EXPECT_EQ(first->FocusControl(), inner);
  // The second label is refused and left unattached; the first keeps the control.
  EXPECT_EQ(second->FocusControl(), nullptr);
  ASSERT_EQ(dialogs->Messages().size(), 1u);
  EXPECT_EQ(dialogs->Messages()[0].Text, "不能同时有两个 DBLabel 指到同一个 Control.");
  // Attaching the first label again to its own control shows no message.
  first->SetFocusControl(inner);  // attaching again to its own control changes nothing
  EXPECT_EQ(dialogs->Messages().size(), 1u);
}

TEST_F(DBLabelTest, TakesItsCaptionFromTheControlsField) {
  auto* data = new TClientDataSet(form);
  data->AddField("CUST", TFieldType::ftString)->SetDisplayLabel("客户编号");
  auto* source = new TFakeSource(form);
  auto* dbEdit = new TFakeDBEdit(form, form);
  dbEdit->dataSource = source;
  struct Row {
    const char* name;
    QObject* dataSet;
    const char* field;
    bool autoCaption;
    const char* caption;
  };
  const Row rows[] = {
      {"the field's display label", data, "cust", true, "客户编号"},
      {"no such field", data, "NONE", true, "挂靠标签"},
      {"no data set", nullptr, "CUST", true, "挂靠标签"},
      {"AutoCaption off", data, "CUST", false, "挂靠标签"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    source->dataSet = row.dataSet;
    dbEdit->dataField = row.field;
    auto* label = new TDBLabel(form, form);
    label->SetAutoCaption(row.autoCaption);
    label->SetFocusControl(dbEdit);
    EXPECT_EQ(label->Caption(), row.caption);
    // The label is deleted so the next row's label can attach to the same edit.
    delete label;  // one label per control
  }
}

}  // namespace
}  // namespace qm

#include "DBLabelTest.moc"
