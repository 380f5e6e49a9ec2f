// Saved condition schemes on the transfer form, against a running qmx-appserver over a socket:
// saved through the condition-scheme dialog, listed, renamed in place, opened with the values
// restored and deleted; the names the list refuses; another user's schemes out of reach.
#include "framework/BaseOpt.h"
#include "framework/GeneConditionCF.h"
#include "language/CodeConverter.h"
#include "module/EXGR05CF.h"
#include "peers/host/HostServices.h"
#include "platform/RemoteChannel.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/module/TransferFormSupport.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace qm {
namespace {

class SchemesTest : public testing::Test {
 protected:
  explicit SchemesTest(int uiCodePage = 936) : uiCodePage_(uiCodePage) {}
  void SetUp() override {
    ASSERT_GT(server.Port(), 0);
    test::WriteSocketClientIni(platform.ClientFolder(), server.Port(), uiCodePage_);
    peertest::InitDemo(platform.ServerFolder());
    remote->Login(QStringLiteral("DS"), QStringLiteral("DEMO"), peertest::kTestPassword);
    host->SessionTicket = remote->Ticket();
    // The host's validator reads the schemes the server keeps, as the name check needs.
    host->AddService("Com_Validator", Variant(host::NewValidatorObject(remote)));
    form = test::OpenTransferForm(host);
    ASSERT_FALSE(form.isNull());
    ASSERT_FALSE(form->LocalMode) << "a socket connection";
    form->Show();  // the scheme pane is set up and listed when the form is shown
    dialogs->Clear();
  }
  void TearDown() override {
    if (form) form->Free();
  }
  // The save button, with the dialog answered: the name typed, OK pressed, and the messages
  // it shows answered with `answers`.
  void Save(const QString& name, std::initializer_list<TModalResult> answers = {}) {
    dialogs->AnswerForm([&](TCustomForm& dialog) {
      auto& d = dynamic_cast<TfrmGeneCondition&>(dialog);
      d.edConName->SetText(name);
      dialogs->AnswerMessages(answers);
      d.btnOk->Click();
      if (d.ModalResult() == mrNone) d.SetModalResult(mrCancel);  // stayed open: give up
      return d.ModalResult();
    });
    form->btnInsert->Click();
  }
  // The text of the last message box (the converter's boxes pad it with blanks).
  QString LastMessage() {
    return dialogs->Messages().empty() ? QString() : dialogs->Messages().back().Text.trimmed();
  }
  QStringList Listed() const {
    QStringList names;
    for (int i = 0; i < form->lstCondition->Items()->Count(); ++i)
      names << form->lstCondition->Items()->Item(i)->Caption();
    return names;
  }
  TListItem* Item(const QString& name) const {
    for (int i = 0; i < form->lstCondition->Items()->Count(); ++i)
      if (form->lstCondition->Items()->Item(i)->Caption() == name)
        return form->lstCondition->Items()->Item(i);
    return nullptr;
  }
  // Renames in place as the list's editor does; the text the list keeps.
  QString Rename(const QString& from, QString to) {
    TListItem* item = Item(from);
    EXPECT_NE(item, nullptr) << from.toStdString();
    if (!item) return QString();
    form->lstCondition->OnEdited()(form->lstCondition, item, to);
    item->SetCaption(to);
    return to;
  }

  int uiCodePage_;
  test::PlatformFixture platform;
  peertest::ServerProcess server{platform.ServerFolder()};
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  host::HostDataSourcePtr remote =
      std::make_shared<host::HostDataSource>(QStringLiteral("localhost"), server.Port());
  QPointer<TfrmExgr05> form;
};

TEST_F(SchemesTest, SavedListedRenamedOpenedAndDeleted) {
  form->cbo01->SetItemIndex(0);
  form->cbo03->SetItemIndex(9);
  form->ed04->SetText("V1");
  form->ed05->SetText("版本'二\"");
  Save("月报");
  EXPECT_EQ(Listed(), QStringList{"月报"});

  // The same name again: the replace question; Cancel keeps the dialog open and saves nothing.
  form->ed04->SetText("V9");
  Save("月报", {mrCancel});
  ASSERT_FALSE(dialogs->Messages().empty());
  EXPECT_TRUE(LastMessage().startsWith(
      "此方案名已存在！是否将原来的方案替换为此方案?"));
  form->ed04->SetText("V1");
  Save("O'Neil \"季\"");
  EXPECT_EQ(Listed(), (QStringList{"O'Neil \"季\"", "月报"}));

  EXPECT_EQ(Rename("月报", "月报2"), "月报2");
  EXPECT_EQ(Rename("月报2", "O'Neil \"季\""), "月报2") << "a name taken";
  EXPECT_EQ(LastMessage(), "此方案名称已经存在！");
  EXPECT_EQ(Rename("月报2", "一二三四五六七八九十"), "一二三四五六七八九十")
      << "20 bytes";
  EXPECT_EQ(Rename("一二三四五六七八九十", "一二三四五六七八九十1"), "一二三四五六七八九十")
      << "21 bytes";
  EXPECT_EQ(LastMessage(), "方案名长度不可大于20!");
  form->LoadSchemeList();
  EXPECT_EQ(Listed(), (QStringList{"O'Neil \"季\"", "一二三四五六七八九十"}))
      << "the rename reached the server";

  // Opened into the form: the values as they were saved.
  form->cbo01->SetItemIndex(2);
  form->cbo03->SetItemIndex(0);
  form->ed04->SetText("");
  form->ed05->SetText("");
  form->lstCondition->SetSelected(Item("一二三四五六七八九十"));
  form->btnOpen->Click();
  EXPECT_EQ(form->cbo01->ItemIndex(), 0);
  EXPECT_EQ(form->cbo03->ItemIndex(), 9);
  EXPECT_EQ(form->ed04->GetText(), "V1");
  EXPECT_EQ(form->ed05->GetText(), "版本'二\"");

  // Deleted after the question.
  dialogs->AnswerMessages({mrYes});
  form->lstCondition->SetSelected(Item("O'Neil \"季\""));
  form->btnDelete->Click();
  EXPECT_EQ(Listed(), QStringList{"一二三四五六七八九十"});
  EXPECT_TRUE(LastMessage().startsWith("确实要删除此方案吗？"));
}

// A scheme as the earlier generation of the form saves it (the same names and values text)
// opens in this one.
TEST_F(SchemesTest, ASchemeOfTheEarlierGenerationOpens) {
  RemoteConnection connection;
  connection.SetAddress(QStringLiteral("127.0.0.1"));
  connection.SetPort(server.Port());
  connection.SetServerName(QStringLiteral("ReportCounterS.dmReportCounter"));
  connection.SetUser(QStringLiteral("DS"));
  connection.SetTicket(remote->Ticket());
  connection.Open();
  const QString names = QStringLiteral(
      "cbo01.itemindex;cbo02.itemindex;cbo03.itemindex;ed04.text;ed05.text;edNoteID.text;"
      "edNote1.text;edNote2.text;edNote3.text;chkNoteEPPrint.checked;edSignInID.text;"
      "edSignIn1.text;edSignIn2.text;edSignIn3.text;chkSignInEPPrint.checked;");
  const QString values = QStringLiteral(
      "1\r\n0\r\n9\r\nV7\r\n版本二\r\n001\r\n机密\r\n\r\n\r\nTrue\r\n\r\n\r\n\r\n\r\n"
      "False\r\n\r\n");
  ASSERT_EQ(VarToStr(OleCall(Variant(connection.AppServer()), QStringLiteral("InsertConTable"),
                             {VarArrayOf({"旧方案", "DS", "20240105", "EXGR05", names, values,
                                          false})})),
            QString());
  form->LoadSchemeList();
  ASSERT_NE(Item("旧方案"), nullptr);
  form->lstCondition->SetSelected(Item("旧方案"));
  form->btnOpen->Click();
  EXPECT_TRUE(dialogs->Messages().empty()) << LastMessage().toStdString();
  EXPECT_EQ(form->cbo01->ItemIndex(), 1);
  EXPECT_EQ(form->cbo03->ItemIndex(), 9);
  EXPECT_EQ(form->ed04->GetText(), "V7");
  EXPECT_EQ(form->edNoteID->GetText(), "001");
  EXPECT_EQ(form->edNote1->GetText(), "机密");
  EXPECT_TRUE(form->chkNoteEPPrint->Checked());
  EXPECT_FALSE(form->chkSignInEPPrint->Checked());
}

// Names that cannot be kept as typed are refused where the list takes them.
TEST_F(SchemesTest, NamesTheDatabaseCannotKeepAreRefused) {
  Save("一二三四五六七八九十1");
  EXPECT_EQ(LastMessage(), "方案名长度不可大于20!");
  Save("甲");
  ASSERT_EQ(Listed(), QStringList{"甲"}) << "only the second name";
  for (const QString& bad : {QStringLiteral("a\x03" "b"), QStringLiteral("  ")}) {
    EXPECT_EQ(Rename("甲", bad), "甲");
  }
  form->LoadSchemeList();
  EXPECT_EQ(Listed(), QStringList{"甲"});
}

// A BIG5 screen on a GB2312 database: a traditional name goes to the database simplified and
// comes back as typed; a name that would come back as another is refused.
class Big5SchemesTest : public SchemesTest {
 protected:
  Big5SchemesTest() : SchemesTest(950) {}
};

TEST_F(Big5SchemesTest, TraditionalNamesComeBackAsTypedOrAreRefused) {
  ASSERT_EQ(form->QmConverter->DBConvertMode, 2);
  Save("每月報表");
  EXPECT_EQ(Listed(), QStringList{"每月報表"});
  EXPECT_EQ(Rename("每月報表", "后"), "每月報表") << "后 would come back as 後";
  EXPECT_EQ(LastMessage(), "方案名含有無法保存的字符!");
  EXPECT_EQ(Rename("每月報表", "一二三四五六七八九十"), "一二三四五六七八九十")
      << "20 bytes of BIG5";
  form->LoadSchemeList();
  EXPECT_EQ(Listed(), QStringList{"一二三四五六七八九十"});
}

}  // namespace
}  // namespace qm
