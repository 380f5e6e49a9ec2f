// Completion notification on the transfer form: the recipients dialog and its text, the
// pickers of system users (the host's lookup window) and portal users (the portal's web
// service, served here on loopback), the failures of the portal, and the XML fix-ups.
#include "controls/BtChkBox.h"
#include "controls/F2Button.h"
#include "framework/CellEditGrid.h"
#include "framework/PortalUser.h"
#include "framework/QmNotify.h"
#include "framework/WebService.h"
#include "language/CodeConverter.h"
#include "module/EXGR05CF.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/module/TransferFormSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

#include <mutex>
#include <optional>

namespace qm {
namespace {

#if QM_FRAMEWORK_GENERATION >= 2

// Every recipients text this fixture builds begins with this declaration, and the tests compare
// whole strings, so it must match character for character.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>");
// FixXmlProlog adds this document type after the declaration when an answer has none. Its entity
// expands to the literal text "&stdd;", so an answer containing "&stdd;" still parses and keeps
// those characters.
const QString kStdd = QStringLiteral("<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>");

// The eight cells of a grid row.
using Row = QStringList;

// Reads every column of one row. Row 0 gives the titles. The grids compared here have eight
// columns, so the result compares directly with a Row.
QStringList RowOf(const TStringGrid* grid, int row) {
  QStringList cells;
  for (int c = 0; c < grid->ColCount(); ++c) cells << grid->Cells(c, row);
  return cells;
}

// Whether the focus is on the control or on one of its inner widgets (a cell editor).
bool FocusIsIn(TWinControl* control) {
  // Maps the focused Qt widget back to its wrapper control. A cell editor that has taken the focus
  // from the grid therefore still counts as the grid.
  return WinControlOf(QApplication::focusWidget()) == control;
}

// Writes only as many cells as the Row holds, so a shorter Row leaves the remaining columns
// untouched. An empty Row writes nothing.
void FillRow(TStringGrid* grid, int row, const Row& cells) {
  for (int c = 0; c < cells.size(); ++c) grid->SetCells(c, row, cells[c]);
}

// Each test gets a fresh platform, a host offering the lookup window, an opened transfer form and
// a scripted counter object that answers the portal settings queries.
class NotifyTest : public testing::Test {
 protected:
  // By default, both the screen and the database use code page 936. NotifyEnglishTest passes 437
  // instead.
  explicit NotifyTest(const QString& clientIni =
                          QStringLiteral("[CodePage]\nUICodePage=936\nDBCodePage=936\n"))
      : platform(clientIni) {}
  void SetUp() override {
    // The lookup service is registered before the form is opened. The system-user picker's
    // F2GetData calls reach the `lookup` script.
    host->AddService("Com_F2Window", Variant(DispatchPtr(lookup)));
    form = test::OpenTransferForm(host);
    ASSERT_NE(form, nullptr);
    // Records each call as five fields joined by "|". It answers a one-cell table: portalStarted
    // for the StartupPortal query and portalUrl for any other. An unset optional yields an empty
    // array, which the form treats as no answer.
    counter->On("GetCounter", [this](VariantList& args) -> Variant {
      counterCalls << VarToStr(args.at(0)) + "|" + VarToStr(args.at(1).Cell(0)) + "|" +
                          VarToStr(args.at(1).Cell(1)) + "|" + VarToStr(args.at(2).Cell(0)) +
                          "|" + VarToStr(args.at(2).Cell(1));
      const QString statement = VarToStr(args.at(1).Cell(0));
      const std::optional<QString> value =
          statement.contains("StartupPortal") ? portalStarted : portalUrl;
      return value ? VarArrayOf({VarArrayOf({*value})}) : VarArrayOf(VariantList{});
    });
    form->CounterObject = Variant(DispatchPtr(counter));
    // Drops whatever records the form's opening made, so FormsShown and Texts count only what the
    // test itself causes.
    dialogs->Clear();
  }
  void TearDown() override {
    // Both are QPointers, which become null once their object is freed. A dialog a test has
    // already freed is therefore not freed again here.
    if (dialog) dialog->Free();
    if (form) form->Free();
  }
  TfrmNotify* OpenDialog(const QString& started = "N", const QString& url = "") {
    // Each call overwrites `dialog`. Tests that open it again in a loop free the previous one
    // first, so only the last is left to TearDown.
    dialog = new TfrmNotify(form, started, url);
    dialog->AfterConstruction();
    return dialog;
  }
  // Starts the loopback portal; its web service's address.
  QString StartPortal() {
    // The handler runs on the server's thread. portalRequests and answerFiles are therefore
    // guarded by portalMutex, which PortalRequests also takes.
    portal.OnPost("/Portal/Service", [this](const httplib::Request& request,
                                            httplib::Response& response) {
      std::lock_guard lock(portalMutex);
      // The SOAPAction header and the body are joined by a newline. A test later splits at the
      // first newline to parse the body alone.
      portalRequests << QString::fromStdString(request.get_header_value("SOAPAction")) + "\n" +
                            QString::fromUtf8(request.body);
      // The private answer file exists while the call runs.
      for (const QFileInfo& file : QDir(tempDir.path()).entryInfoList({"~Tavix_*.tmp"}))
        answerFiles << file.fileName() + " " + QString::number(file.permissions(), 16);
      response.set_content(portalAnswer.toStdString(), "text/xml; charset=utf-8");
    });
    // Answers every post with status 500 and no body, for the "error status" case.
    portal.OnPost("/Broken", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
    });
    // /Slow is the path the timeout case posts to. That case expects the call to end with "timed
    // out".
    portal.HoldPost("/Slow");
    portal.Start();
    // Only the service address is returned. The other paths are derived from it by replacing
    // "/Portal/Service".
    return QString::fromStdString(portal.Url("/Portal/Service"));
  }
  QStringList Texts() { return test::MessageTexts(*dialogs); }
  QStringList PortalRequests() {
    std::lock_guard lock(portalMutex);
    return portalRequests;
  }
  // Counts the records of kind "form", meaning the modal forms answered by a script. Message boxes
  // are not counted.
  int FormsShown() {
    int forms = 0;
    // The comparison adds 1 for a form and 0 for anything else.
    for (const auto& record : dialogs->Records()) forms += record.Kind == "form";
    return forms;
  }

  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  std::shared_ptr<test::ScriptedObject> lookup = std::make_shared<test::ScriptedObject>();
  std::shared_ptr<test::ScriptedObject> counter = std::make_shared<test::ScriptedObject>();
  QStringList counterCalls;
  std::optional<QString> portalStarted;
  std::optional<QString> portalUrl;
  QPointer<TfrmExgr05> form;
  QPointer<TfrmNotify> dialog;

  // Members are built in declaration order, so tempDir exists before TMPDIR is pointed at it. The
  // answer files of portal calls then land where the handler and the tests can list them.
  QTemporaryDir tempDir;
  test::ScopedEnv temp{"TMPDIR", tempDir.path()};
  test::LoopbackHttpServer portal;
  std::mutex portalMutex;
  QStringList portalRequests;
  QStringList answerFiles;
  // Read by the handler without the lock. Tests set it before making any call that reaches the
  // portal.
  QString portalAnswer;
};

// ------------------------------------------------------------------------ the recipients text

TEST_F(NotifyTest, TheGridBecomesTheRecipientsTextRowByRow) {
  // Each case is a set of grid rows and the exact text BuildRecipientsXml must give. A row with an
  // empty ID is left out. Name and Msg are always written, while Type, Mob and Mail are omitted
  // when empty. Msg is the three check columns as Y or N.
  const struct {
    const char* name;
    std::vector<Row> rows;
    QString text;
  } cases[] = {
      {"an empty grid", {{}}, "N"},
      {"rows 1 and 3 keep their numbers",
       {{"0001", "王小明", "", "", "1.系统用户", "Y", "", "Y"},
        {"", "nobody", "139", "", "", "Y", "Y", "Y"},
        {"0003", "", "138", "li@example.com", "", "", "Y", ""}},
       kDecl + "<Root><R1 ID=\"0001\" Name=\"王小明\" Type=\"1\" Msg=\"YNY\"/>"
               "<R3 ID=\"0003\" Name=\"\" Mob=\"138\" Mail=\"li@example.com\" Msg=\"NYN\"/>"
               "</Root>"},
      {"values that XML must quote",
       {{"A\"&<B", "<王&\"小明>", "1\n2", "a&b@c", "", "Y", "N", "N"}},
       kDecl + "<Root><R1 ID=\"A&quot;&amp;&lt;B\" Name=\"&lt;王&amp;&quot;小明&gt;\" "
               "Mob=\"1&#10;2\" Mail=\"a&amp;b@c\" Msg=\"YNN\"/></Root>"},
  };
  // Each case builds its rows in a fresh dialog. RowCount is the case's rows plus the title row.
  for (const auto& c : cases) {
    OpenDialog();
    dialog->grReceive->SetRowCount(static_cast<int>(c.rows.size()) + 1);
    for (int r = 0; r < static_cast<int>(c.rows.size()); ++r)
      FillRow(dialog->grReceive, r + 1, c.rows[static_cast<std::size_t>(r)]);
    // In the second case, the "nobody" row has no ID and is skipped. The element numbers keep the
    // grid rows, R1 and R3. Its Msg values follow from the check cells: "Y","","Y" gives YNY and
    // "","Y","" gives NYN.
    const QString text = dialog->BuildRecipientsXml();
    EXPECT_EQ(text, c.text) << c.name;
    // "N" is the text for no recipients, so there is nothing to read back.
    if (text != "N") {
      dialog->LoadRecipientsXml(text);
      // Reading back numbers rows consecutively, so R3 returns as R2. In the other cases the
      // replace changes nothing.
      EXPECT_EQ(dialog->BuildRecipientsXml(), QString(text).replace("R3", "R2"))
          << c.name << ": read back, renumbered without the gap";
      // The first four cells round-trip, including the quoted characters and the line break
      // written as &#10;.
      EXPECT_EQ(RowOf(dialog->grReceive, 1).mid(0, 4), c.rows[0].mid(0, 4)) << c.name;
    }
    dialog->Free();
  }
}

// The elements are listed out of order, with an element that is not a recipient. The grid must end
// with the R1 row, then the R3 row, and no more, which is three rows counting the titles.
TEST_F(NotifyTest, LoadingFillsTheGridInTheOrderOfTheNumbersAndLosesNobody) {
  OpenDialog();
  dialog->LoadRecipientsXml(
      kDecl + "<Root><R3 ID=\"C\" Name=\"丙\" Type=\"5\" Msg=\"NNY\"/>"
              "<R1 ID=\"A\" Name=\"甲\" Mob=\"138\" Mail=\"a@x\" Type=\"1\" Msg=\"YNY\"/>"
              "<Other ID=\"X\"/></Root>");
  ASSERT_EQ(dialog->grReceive->RowCount(), 3);
  EXPECT_EQ(RowOf(dialog->grReceive, 1), (Row{"A", "甲", "138", "a@x", "1.系统用户", "Y", "", "Y"}));
  // With the portal not started, only type 1 is offered, so Type 5 loads as an empty type. Msg
  // "NNY" fills only the last check column.
  EXPECT_EQ(RowOf(dialog->grReceive, 2), (Row{"C", "丙", "", "", "", "", "", "Y"}))
      << "a portal type is no type of a company without portal";
  // Loading "N" leaves one empty row under the titles to type into.
  dialog->LoadRecipientsXml("N");
  EXPECT_EQ(dialog->grReceive->RowCount(), 2);
  EXPECT_EQ(RowOf(dialog->grReceive, 1), Row(8)) << "an empty row to start from";
}

// Ticking the box fills the default recipients, so byDefault must differ from "N". portalStarted
// is answered with "N"; portalUrl stays unset.
TEST_F(NotifyTest, TheDialogIsConfirmedIntoElementTwelveAndCancelledWithoutChange) {
  form->chkNotify->Click();
  const QString byDefault = form->NotifyRecipients;
  portalStarted = "N";
  dialogs->AnswerForm([&](TCustomForm& shown) {
    auto& notify = static_cast<TfrmNotify&>(shown);
    // The default list has a single row: recipient "DS" with the message column checked.
    EXPECT_EQ(RowOf(notify.grReceive, 1), (Row{"DS", "", "", "", "", "Y", "", ""}))
        << "the default recipient";
    FillRow(notify.grReceive, 1, {"0002", "李美华", "", "", "1.系统用户", "Y", "Y", "Y"});
    notify.BitBtn1->Click();
    return mrNone;
  });
  form->btnNotify->Click();
  const QString chosen =
      kDecl + "<Root><R1 ID=\"0002\" Name=\"李美华\" Type=\"1\" Msg=\"YYY\"/></Root>";
  EXPECT_EQ(form->NotifyRecipients, chosen);
  // Opening the dialog asks the counter for two settings in this order, StartupPortal then Portal
  // WS. Both queries carry the company and the database.
  EXPECT_EQ(counterCalls,
            (QStringList{"SIMPLESQL|SELECT MA003 FROM QMXINTMA WHERE MA001='StartupPortal' |MA003|"
                         "DEMO|DEMODB",
                         "SIMPLESQL|SELECT MA003 FROM QMXINTMA WHERE MA001='Portal WS' |MA003|"
                         "DEMO|DEMODB"}));
  EXPECT_EQ(form->PortalStarted, "N");
  // The Portal WS query got no answer, so the form keeps its earlier address.
  EXPECT_EQ(form->PortalServiceUrl, "") << "no answer keeps what it was";

  // A cancelled dialog must leave the confirmed text untouched.
  dialogs->AnswerForm([](TCustomForm&) { return mrCancel; });
  form->btnNotify->Click();
  EXPECT_EQ(form->NotifyRecipients, chosen) << "cancelled";

  // Clearing the only recipient's ID and confirming gives "N". The job package then carries "N" in
  // element 12 of its first item.
  dialogs->AnswerForm([](TCustomForm& shown) {
    auto& notify = static_cast<TfrmNotify&>(shown);
    notify.grReceive->SetCells(0, 1, QString());
    notify.BitBtn1->Click();
    return mrNone;
  });
  form->btnNotify->Click();
  EXPECT_EQ(form->NotifyRecipients, "N");
  ASSERT_TRUE(form->BuildJobPackage());
  EXPECT_EQ(VarToStr(form->JobPackage[0][12]), "N") << "nobody, while the box is checked";
  EXPECT_NE(byDefault, "N");
  // Each of the three clicks showed exactly one form.
  EXPECT_EQ(FormsShown(), 3);
}

// ---------------------------------------------------------------------- picking a recipient

TEST_F(NotifyTest, ASystemUserComesFromTheLookupWindowWithTypeOneAndAMessage) {
  // Records the first four cells of the request array and answers with whatever `answer` holds at
  // the time of the call.
  VariantList request;
  Variant answer = VarArrayOf({"0001", "王小明", "13800000001", "wang@example.com"});
  lookup->On("F2GetData", [&](VariantList& args) {
    request = VariantList{args.at(0).Cell(0), args.at(0).Cell(1), args.at(0).Cell(2),
                          args.at(0).Cell(3)};
    return answer;
  });
  const struct {
    const char* name;
    const char* started;
    const char* url;
    bool byKey;
  } cases[] = {{"the ellipsis, no portal", "N", "http://127.0.0.1:1/", false},
               {"F2, a portal without address", "Y", "", true}};
  for (const auto& c : cases) {
    OpenDialog(c.started, c.url);
    EXPECT_EQ(dialog->me01->Lines()->Lines(), QStringList{"1.系统用户"}) << c.name;
    // The SMS column is preset. After the pick it must still be checked, while the type and the
    // message column are set by the pick.
    dialog->grReceive->SetCells(6, 1, "Y");
    if (c.byKey) {
      dialog->show();
      QApplication::setActiveWindow(dialog);
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
      dialog->grReceive->SetFocus();
      ASSERT_TRUE(QTest::qWaitFor([&] { return FocusIsIn(dialog->grReceive); }, 2000));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    } else {
      auto* button = dialog->grReceive->OpenEditor()->findChild<QToolButton*>();
      ASSERT_NE(button, nullptr) << c.name;
      button->click();
    }
    EXPECT_EQ(RowOf(dialog->grReceive, 1), (Row{"0001", "王小明", "13800000001",
                                                "wang@example.com", "1.系统用户", "Y", "Y", ""}))
        << c.name;
    // The first two request cells together must read "QMXMA04", the third's first cell must be
    // empty, and the fourth must be false.
    EXPECT_EQ(VarToStr(request.at(0)) + VarToStr(request.at(1)), "QMXMA04") << c.name;
    EXPECT_EQ(VarToStr(request.at(2).Cell(0)), "") << c.name;
    EXPECT_FALSE(request.at(3).ToBool()) << c.name;
    dialog->Free();
  }
  OpenDialog();
  // An empty Variant stands for a cancelled lookup, so the row keeps its ID.
  answer = Variant();  // the lookup cancelled
  dialog->grReceive->SetCells(0, 1, "KEEP");
  dialog->PickRecipient();
  EXPECT_EQ(dialog->grReceive->Cells(0, 1), "KEEP");
  // Outside the recipient column, a pick changes nothing even when the lookup answers.
  dialog->grReceive->SetCol(1);
  answer = VarArrayOf({"0002"});
  dialog->PickRecipient();
  EXPECT_EQ(dialog->grReceive->Cells(0, 1), "KEEP") << "only in the recipient column";
}

// The user and company IDs contain XML's special characters to check their escaping in the
// request. Code page 936 selects the locale zh_CN.
TEST_F(NotifyTest, APortalUserComesFromThePortalWithTypeFive) {
  form->UserID = "D\"S<";
  form->CompanyID = "A&B";
  form->QmConverter->SystemCodePage = "936";
  const QString url = StartPortal();
  // No declaration, a line per record, and the text "&stdd;" the portal writes.
  portalAnswer = "<Response><Status code=\"0\" Description=\"\"/>\n"
                 "<Record><Field name=\"Id\" value=\"P01\"/>"
                 "<Field name=\"Name\" value=\"甲&amp;乙\"/></Record>\n"
                 "<Record><Field name=\"Name\" value=\"张&stdd;三\"/>"
                 "<Field name=\"Id\" value=\"P02\"/></Record></Response>";
  // A started portal with an address offers only type 5.
  OpenDialog("Y", url);
  EXPECT_EQ(dialog->me01->Lines()->Lines(), QStringList{"5.Portal用户"});
  FillRow(dialog->grReceive, 1, {"", "", "139", "z@x", "", "", "", "Y"});
  QStringList listed;
  // The picker lists Id=Name in answer order whatever the field order. The script selects the
  // second user and confirms with OK.
  dialogs->AnswerForm([&](TCustomForm& shown) {
    auto& picker = static_cast<TfrmPortalUser&>(shown);
    for (int r = 1; r < picker.grUser->RowCount(); ++r)
      listed << picker.grUser->Cells(0, r) + "=" + picker.grUser->Cells(1, r);
    picker.grUser->SetRow(2);
    picker.BitBtn1->Click();
    return mrNone;
  });
  dialog->PickRecipient();
  EXPECT_EQ(listed, (QStringList{"P01=甲&乙", "P02=张&stdd;三"}));
  // The pick sets the ID, the name, type 5 and the message check. It keeps the mobile, the mail
  // address and the mail check.
  EXPECT_EQ(RowOf(dialog->grReceive, 1),
            (Row{"P02", "张&stdd;三", "139", "z@x", "5.Portal用户", "Y", "", "Y"}))
      << "mobile and mail stay";
  // The kept "&stdd;" characters are written escaped as "&amp;stdd;".
  EXPECT_EQ(dialog->BuildRecipientsXml(),
            kDecl + "<Root><R1 ID=\"P02\" Name=\"张&amp;stdd;三\" Mob=\"139\" Mail=\"z@x\" "
                    "Type=\"5\" Msg=\"YNY\"/></Root>");

  const QStringList requests = PortalRequests();
  ASSERT_EQ(requests.size(), 1);
  // The exact request: the action in quotes, a UTF-8 body, the escaped user and organization, and
  // an empty password and source.
  const QString sent =
      "\"PORTAL.getAllUser\"\n<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     "
      "<Authentication user=\"D&quot;S&lt;\" password=\"\"/>     "
      "<Connection application=\"TAVIX\" source=\"\"/>     <Organization name=\"A&amp;B\"/>     "
      "<Locale language=\"zh_CN\"/>   </Access>   <RequestContent/> </Request>";
  EXPECT_EQ(requests[0], sent);
  // Parsing the body back must restore the original user and company IDs.
  const TXmlDom request = LoadDocument(requests[0].section('\n', 1));
  EXPECT_EQ(GetAttr(request.SelectSingleNode("//Authentication"), "user"), "D\"S<");
  EXPECT_EQ(GetAttr(request.SelectSingleNode("//Organization"), "name"), "A&B");
  {
    std::lock_guard lock(portalMutex);
    // Exactly one answer file existed during the call, readable and writable by owner and user
    // only.
    ASSERT_EQ(answerFiles.size(), 1);
    EXPECT_TRUE(answerFiles[0].endsWith(".tmp 6600")) << answerFiles[0].toStdString()
                                                      << ": the owner's alone";
  }
  EXPECT_TRUE(QDir(tempDir.path()).entryList({"~Tavix_*"}).isEmpty()) << "removed once read";
  // Each code page selects its locale in the next request: 950 gives zh_TW and 437 gives ch_US.
  for (const auto& [codePage, locale] : {std::pair{"950", "zh_TW"}, {"437", "ch_US"}}) {
    form->QmConverter->SystemCodePage = codePage;
    dialog->FetchPortalUsers();
    EXPECT_TRUE(PortalRequests().last().contains(QString("<Locale language=\"") + locale + "\"/>"))
        << codePage;
  }
}

// Every failure must give an empty result, leave the row alone and show no picker. Each message is
// shown twice because FetchPortalUsers runs once directly and once inside PickRecipient.
TEST_F(NotifyTest, APortalThatFailsOrGivesNothingOffersNobody) {
  const QString url = StartPortal();
  test::RefusingPort refusing;
  // Shortens the web service timeout so the slow case ends quickly.
  test::ScopedEnv timeout("QMX_WEBSERVICE_TIMEOUT_MS", "300");
  const QString refused = QStringLiteral("http://127.0.0.1:%1/Portal").arg(refusing.Port());
  const QString broken = QString(url).replace("/Portal/Service", "/Broken");
  const QString slow = QString(url).replace("/Portal/Service", "/Slow");
  const QString error = "Call portal webservice error! ";
  const struct {
    const char* name;
    QString url;
    QString answer;
    QString message;  // the start of the message; empty: none
    QString piece;    // a piece of it
  } cases[] = {
      {"an error code", url,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Status code=\"7\" "
       "Description=\"用户不存在\"/></Response>",
       error + "\n\r用户不存在", ""},
      {"an error status", broken, "", error, "status 500"},
      {"a refused connection", refused, "", error, refused},
      {"no answer in time", slow, "", error, "timed out"},
      {"no status", url, "<Response/>", error + "\n\r", ""},
      {"nothing", url, "", "", ""},
  };
  // Transport failures give a non-empty `piece` (status, address or "timed out"). Their message
  // must end with an empty "Result:" line.
  for (const auto& c : cases) {
    portalAnswer = c.answer;
    OpenDialog("Y", c.url);
    dialogs->Clear();
    dialog->grReceive->SetCells(0, 1, "KEEP");
    EXPECT_EQ(dialog->FetchPortalUsers(), "") << c.name;
    dialog->PickRecipient();
    EXPECT_EQ(dialog->grReceive->Cells(0, 1), "KEEP") << c.name;
    EXPECT_EQ(FormsShown(), 0) << c.name << ": no picker";
    const QStringList texts = Texts();
    if (c.message.isEmpty()) {
      EXPECT_TRUE(texts.isEmpty()) << c.name;
    } else {
      ASSERT_EQ(texts.size(), 2) << c.name;
      EXPECT_TRUE(texts[0].startsWith(c.message)) << c.name << ": " << texts[0].toStdString();
      EXPECT_TRUE(texts[0].contains(c.piece)) << c.name << ": " << texts[0].toStdString();
      if (!c.piece.isEmpty()) {
        EXPECT_TRUE(texts[0].endsWith("\n\rResult:")) << c.name;
      }
    }
    dialog->Free();
  }
  // No failure may leave an answer file behind.
  EXPECT_TRUE(QDir(tempDir.path()).entryList({"~Tavix_*"}).isEmpty()) << "no answer file left";
}

// ------------------------------------------------------------------------------- the grid

TEST_F(NotifyTest, TheGridsKeysEditorsAndHints) {
  // A real, active window is needed so that key clicks reach the cell editor that holds the focus.
  OpenDialog();
  TCellEditGrid* grid = dialog->grReceive;
  dialog->show();
  QApplication::setActiveWindow(dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  grid->SetFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return FocusIsIn(grid); }, 2000));
  // Taking the focus hands it on to the cell editor, so the grid itself is not the focused widget.
  EXPECT_FALSE(grid->Focused()) << "the focus went on into the cell editor";
  const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k), m);
  };
  QTest::keyClicks(QApplication::focusWidget(), "A1");
  EXPECT_EQ(grid->Cells(0, 1), "A1") << "typed into the recipient column";
  // Down on the last row appends a row and moves onto it.
  key(Qt::Key_Down);
  EXPECT_EQ(grid->RowCount(), 3) << "Down on the last row adds one";
  EXPECT_EQ(grid->Row(), 2);
  QTest::keyClicks(QApplication::focusWidget(), "B2");
  // With the portal not started, the type editor is a combo box with the single system-user type.
  // Emitting activated commits the choice, which becomes Type="1" on row 2.
  grid->SetCol(4);  // the type: a list of the one type offered
  auto* types = qobject_cast<QComboBox*>(grid->OpenEditor());
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->count(), 1);
  types->setCurrentIndex(0);
  Q_EMIT types->activated(0);
  grid->SetCol(6);
  // Space turns over the check cell in the SMS column.
  key(Qt::Key_Space);
  EXPECT_EQ(grid->Cells(6, 2), "Y") << "a check cell turned over";
  // Row 1 has no checks and no type, so it gets Msg="NNN". Row 2 gets type 1 and its SMS check.
  EXPECT_EQ(dialog->BuildRecipientsXml(),
            kDecl + "<Root><R1 ID=\"A1\" Name=\"\" Msg=\"NNN\"/>"
                    "<R2 ID=\"B2\" Name=\"\" Type=\"1\" Msg=\"NYN\"/></Root>");
  grid->SetRow(1);
  // Ctrl+Delete removes the current row. When only one row is left, it clears that row instead.
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(grid->RowCount(), 2) << "Ctrl+Delete removes the row";
  EXPECT_EQ(grid->Cells(0, 1), "B2");
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(grid->RowCount(), 2) << "the last row is cleared instead";
  EXPECT_EQ(RowOf(grid, 1), Row(8));
  // Only the recipient column carries the F2 hint.
  EXPECT_EQ(grid->CellHint(0, 1), "[F2]系统用户开窗");
  EXPECT_EQ(grid->CellHint(3, 1), "");
}

// -------------------------------------------------------------------------- XML fix-ups

TEST(NotifyXml, AnAnswerGetsTheDeclarationAndTheStddTypeItLacks) {
  // FixXmlProlog adds a GB2312 declaration when none exists and adds the encoding to a declaration
  // that lacks one. It recognizes an upper-case declaration. It inserts kStdd after the
  // declaration when there is no document type, keeps leading line breaks, and leaves a text with
  // both parts unchanged.
  const struct {
    const char* name;
    QString text;
    QString fixed;
  } cases[] = {
      {"neither", "<R v=\"1\"/>", kDecl + kStdd + "<R v=\"1\"/>"},
      {"a document type only", "<!DOCTYPE R><R/>", kDecl + "<!DOCTYPE R><R/>"},
      {"a declaration without encoding", "<?xml version=\"1.0\"?><R/>",
       "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + kStdd + "<R/>"},
      {"a declaration with encoding", "<?XML version=\"1.0\" encoding=\"UTF-8\"?><R/>",
       "<?XML version=\"1.0\" encoding=\"UTF-8\"?>" + kStdd + "<R/>"},
      {"line breaks in front", "\r\n<?xml version=\"1.0\"?><R/>",
       "\r\n<?xml version=\"1.0\" encoding=\"GB2312\"?>" + kStdd + "<R/>"},
      {"both", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE R><R/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE R><R/>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixXmlProlog(c.text), c.fixed) << c.name;
    EXPECT_TRUE(LoadFixedXml(c.text).DocumentElement()) << c.name << ": parses";
  }
  // The stdd entity expands to its own name, so the attribute reads exactly as written.
  const TXmlDom answer = LoadFixedXml("<R v=\"a&stdd;b\">x&stdd;</R>");
  EXPECT_EQ(GetAttr(answer.DocumentElement(), "v"), "a&stdd;b") << "kept as written";
}

// ------------------------------------------------------------------------- the dialogs' texts

QString PackagesFolder() {
  // The packages folder, located relative to the test binary.
  return QDir(QCoreApplication::applicationDirPath())
      .absoluteFilePath(QStringLiteral("../Corvane/MultiLanguage"));
}

// A package element directly below the root that has no Msg attribute names a component. The
// dialog or picker it belongs to must have that component. The picker takes its owner's caption.
TEST_F(NotifyTest, ThePackagesNameOnlyComponentsTheDialogsHave) {
  OpenDialog();
  auto* picker = new TfrmPortalUser(dialog);
  picker->AfterConstruction();
  EXPECT_EQ(picker->Caption(), dialog->Caption()) << "the owner's caption";
  for (const char* language : {"CHS", "CHT", "ENG"})
    for (TComponent* target : std::initializer_list<TComponent*>{dialog, picker}) {
      const QString cls = target->ClassName();
      QFile file(QStringLiteral("%1/%2/%3.Lng").arg(PackagesFolder(), language, cls));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
      QXmlStreamReader xml(&file);
      int depth = 0;
      while (!xml.atEnd()) {
        xml.readNext();
        // Depth 1 is the package root and depth 2 its children. Elements carrying Msg are message
        // texts, not components.
        if (xml.isStartElement() && ++depth == 2 && !xml.attributes().hasAttribute("Msg")) {
          EXPECT_NE(target->FindComponent(xml.name().toString()), nullptr)
              << language << "/" << cls.toStdString() << ": "
              << xml.name().toString().toStdString();
        }
        if (xml.isEndElement()) --depth;
      }
    }
  picker->Free();
}

// An action message carries a control in its last parameter. The form receiving it focuses that
// control only when the control belongs to that form.
TEST_F(NotifyTest, ADialogsActionRequestsFocusTheControlTheyCarry) {
  OpenDialog();
  auto* picker = new TfrmPortalUser(dialog);
  picker->AfterConstruction();
  picker->show();
  QApplication::setActiveWindow(picker);
  ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
  picker->BitBtn1->SetFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return FocusIsIn(picker->BitBtn1); }, 2000));
  // A control of the notify dialog is sent to the picker. After the posted event is processed, the
  // focus must stay where it was.
  PostMessage(picker, WM_F4_ACTION, 0, reinterpret_cast<qintptr>(dialog->BitBtn2));
  QCoreApplication::processEvents();
  EXPECT_TRUE(FocusIsIn(picker->BitBtn1)) << "a control of another form is not touched";
  PostMessage(picker, WM_F3_ACTION, 0, reinterpret_cast<qintptr>(picker->BitBtn2));
  EXPECT_TRUE(QTest::qWaitFor([&] { return FocusIsIn(picker->BitBtn2); }, 2000));
  // The F2 action targets the user grid, as a lookup request would.
  PostMessage(picker, WM_F2_ACTION, 0, reinterpret_cast<qintptr>(picker->grUser));
  EXPECT_TRUE(QTest::qWaitFor([&] { return FocusIsIn(picker->grUser); }, 2000))
      << "the lookup request of a control";
  picker->Free();
}

class NotifyEnglishTest : public NotifyTest {
 protected:
  // The screen uses code page 437 and no database code page is given.
  NotifyEnglishTest() : NotifyTest(QStringLiteral("[CodePage]\nUICodePage=437\n")) {}
};

TEST_F(NotifyEnglishTest, TheTitlesComeFromTheLanguagePackage) {
  // Linking the packages folder into the client folder lets the dialog load the ENG packages.
  ASSERT_TRUE(QFile::link(PackagesFolder(), platform.ClientFolder() + "MultiLanguage"));
  OpenDialog();
  // The grid titles are English before the dialog is shown. The hint and the OK caption are
  // checked after Show.
  EXPECT_EQ(RowOf(dialog->grReceive, 0),
            (Row{"Recipient", "Name", "Mobile", "Mail address", "Type", "Message", "SMS", "Mail"}));
  dialog->Show();
  EXPECT_EQ(dialog->grReceive->CellHint(0, 1), "[F2] Pick a system user");
  EXPECT_EQ(dialog->BitBtn1->Caption(), "OK");
}

#endif  // QM_FRAMEWORK_GENERATION >= 2

}  // namespace
}  // namespace qm
