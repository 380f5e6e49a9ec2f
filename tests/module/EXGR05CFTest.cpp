// The transfer form's own options: their defaults, codes and texts as they travel in the job
// package, and their captions with the component names.
#include "module/EXGR05CF.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace qm {
namespace {

class EXGR05CFTest : public testing::Test {
 protected:
  void SetUp() override {
    // Built without an owner and without a controller, so TearDown must free it.
    form = static_cast<TfrmExgr05*>(TfrmExgr05::Create(nullptr));
    form->SetModulePath("/opt/qmx/C_PKG/EXGR05C.so");
    form->HostObject = Variant(DispatchPtr(host));
    // The same five creation parameters the controller tests pass.
    ASSERT_TRUE(form->InitWithParams(VarArrayOf({"DS", "DEMO", "DEMODB", 0, "host"})));
  }
  void TearDown() override {
    // The QPointer is null if the form was already deleted, so Free runs only on a live form.
    if (form) form->Free();
  }
  // Option value k of the package the form builds now, as "code|text" or the plain text.
  QString Value(int k) {
    // The package is rebuilt on each call, so the value reflects the controls as they are now.
    EXPECT_TRUE(form->BuildJobPackage());
    // Cell 2 of the package holds the option values, indexed from 1; cell 1 holds the captions.
    const Variant& value = form->JobPackage[2][k];
    // A combo box's value is a code-and-item-text pair, while an edit gives its plain text.
    return value.IsArray() ? VarToStr(value[0]) + "|" + VarToStr(value[1]) : VarToStr(value);
  }

  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  QPointer<TfrmExgr05> form;
};

// By default the first two combos sit on the items with code 3 and the third on code 1. The two
// edits are empty, and item texts keep their trailing spaces.
TEST_F(EXGR05CFTest, DefaultsTravelAsCodesAndTheirItemTexts) {
  const QStringList expected = {"3|3.全部", "3|3.全部", "1|1.订单 ", "", ""};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(Value(k), expected[k - 1]) << k;
  EXPECT_EQ(form->cbo01->Style(), csDropDownList);
  // Exactly five controls are on the option page, in tab order from cbo01 to ed05.
  const std::vector<TWinControl*> order = form->tsOption1->TabOrderList();
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[0], form->cbo01);
  EXPECT_EQ(order[4], form->ed05);
}

// The code is the character before the item text's dot. Index 9 of cbo03 gives "A", and index 8
// gives "9".
TEST_F(EXGR05CFTest, EachChoiceGivesTheCharacterBeforeItsDot) {
  const struct {
    TComboBox* combo;
    int index, k;
    const char* value;
  } rows[] = {{form->cbo03, 9, 3, "A|A.全部"},      {form->cbo03, 8, 3, "9|9.基本信息 "},
              {form->cbo02, 1, 2, "2|2.Tavix "},    {form->cbo01, 1, 1, "2|2.Tavix"},
              {form->cbo02, 0, 2, "1|1.KX-ERP "}};
  for (const auto& r : rows) {
    r.combo->SetItemIndex(r.index);
    EXPECT_EQ(Value(r.k), QString::fromUtf8(r.value)) << r.value;
  }
  // The edit value is not trimmed.
  form->ed04->SetText(" 7.1 ");
  EXPECT_EQ(Value(4), " 7.1 ") << "the version as typed";
}

TEST_F(EXGR05CFTest, CaptionsNameTheirComponentsBeforeTheFrameworksOptions) {
  ASSERT_TRUE(form->BuildJobPackage());
  const Variant& captions = form->JobPackage[1];
  const char* const names[] = {"cbo01", "cbo02", "cbo03", "ed04", "ed05"};
  const char* const texts[] = {"来源产品别", "目的产品别", "抛转单据", "来源版号", "目的版号"};
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(VarToStr(captions[k][0]), QString::fromUtf8(texts[k - 1]));
    EXPECT_EQ(VarToStr(captions[k][1]), names[k - 1]);
  }
  // Five module captions come first, followed by four from the report framework, so the highest
  // index is 9.
  ASSERT_EQ(captions.Bound(1).High, 9) << "five of the module's, four of the report form's";
  const char* const framework[] = {"grpSignIn", "grpNote", "cboDateType", "edPrintDate"};
  for (int k = 6; k <= 9; ++k)
    EXPECT_EQ(VarToStr(captions[k][1]), framework[k - 6]) << "the framework's options follow";
}

}  // namespace
}  // namespace qm
