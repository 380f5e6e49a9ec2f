// The web report end to end: the transfer form's web report runs the job here, asks the
// application server for a ticket and opens the page's address in the browser object; the
// page, served by a running qmx-appserver, is loaded in headless Chromium and shows the
// report's first lines; the same address with another user's ticket is refused.
#include "framework/BaseRpt.h"
#include "module/EXGR05CF.h"
#include "platform/Automation.h"
#include "platform/WebRequest.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/module/TransferFormSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace qm {
namespace {

// The browser object: records the address it is sent to instead of opening a window.
class RecordingBrowser final : public AutomationObject {
 public:
  static inline QString Address;
  RecordingBrowser() {
    for (const char* name :
         {"Visible", "left", "top", "height", "width", "menubar", "addressbar", "toolbar"})
      AddProperty(name, [](VariantList&) { return Variant(); },
                  [](const Variant&, VariantList&) {});
    AddMethod("Navigate", [](VariantList& args) -> Variant {
      Address = VarToStr(args.at(0));
      return Variant();
    });
  }
};

// The site of the web report pages, as the company's settings give it.
class SiteValidator final : public AutomationObject {
 public:
  explicit SiteValidator(QString site) {
    for (const char* method : {"QueryData", "CheckValue"})
      AddMethod(method, [site](VariantList& args) -> Variant {
        if (VarToStr(args.at(0)) != "CMSMA") return false;
        args.at(4) = VarArrayOf({site});
        return true;
      });
  }
};

// Headless Chromium on a page: its text and a screenshot.
struct ChromiumPage {
  QString Dom;
  QImage Picture;
};

ChromiumPage LoadInChromium(const QString& url, const QString& folder) {
  const QStringList common{"--headless", "--no-sandbox", "--disable-gpu",
                           "--disable-dev-shm-usage", "--user-data-dir=" + folder + "/profile",
                           "--window-size=1024,720"};
  ChromiumPage page;
  QProcess dom;
  dom.start("/usr/bin/chromium", common + QStringList{"--dump-dom", url});
  EXPECT_TRUE(dom.waitForFinished(peertest::kWaitMs * 3));
  page.Dom = QString::fromUtf8(dom.readAllStandardOutput());
  QProcess shot;
  const QString png = folder + "/page.png";
  shot.start("/usr/bin/chromium", common + QStringList{"--screenshot=" + png, url});
  EXPECT_TRUE(shot.waitForFinished(peertest::kWaitMs * 3));
  page.Picture = QImage(png);
  return page;
}

#if QM_FRAMEWORK_GENERATION >= 2  // the earlier generation has no web reports
TEST(WebReport, ThePageShowsTheReportToItsUserAlone) {
  test::PlatformFixture platform;
  peertest::InitDemo(platform.ServerFolder(), {"DS", "0001"});
  peertest::ServerProcess server(platform.ServerFolder(), {"--no-runner", "--http", "127.0.0.1:0"});
  const int httpPort = server.HttpPort();
  ASSERT_GT(httpPort, 0);
  QDir().mkpath(platform.ServerFolder() + "S_PKG");
  QFile::link(QCoreApplication::applicationDirPath() + "/../bin/EXGR05S.so",
              platform.ServerFolder() + "S_PKG/EXGR05S.so");
  RegisterAutomationClass("InternetExplorer.Application",
                          [](const QString&) { return DispatchPtr(new RecordingBrowser()); });
  auto host = std::make_shared<test::TestHost>();
  host->SessionTicket = peertest::LoginTicket(server.Port(), "DS");
  host->AddService("Com_Validator",
                   Variant(DispatchPtr(new SiteValidator(
                       QStringLiteral("http://127.0.0.1:%1/WebReport").arg(httpPort)))));
  ScopedScriptedDialogs dialogs;
  TfrmExgr05* form = test::OpenTransferForm(host);
  ASSERT_NE(form, nullptr);
  form->ed04->SetText("5.0");
  form->ed05->SetText("6.0");
  form->btnWebDesign->Click();
  EXPECT_TRUE(test::MessageTexts(*dialogs).isEmpty())
      << test::MessageTexts(*dialogs).join('|').toStdString();
  const QString url = RecordingBrowser::Address;
  ASSERT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:%1/WebReport/Server/ReportView.aspx?")
                                 .arg(httpPort)))
      << url.toStdString();
  EXPECT_TRUE(url.contains("Culture=zh-CHS"));

  QTemporaryDir dir;
  const ChromiumPage page = LoadInChromium(url, dir.path());
  EXPECT_TRUE(page.Dom.contains("Module=EXGR05")) << page.Dom.toStdString();
  EXPECT_TRUE(page.Dom.contains("Option4=5.0")) << "the job's own options";
  ASSERT_FALSE(page.Picture.isNull());
  // The report's first lines are drawn: dark text in the upper part of the page.
  int dark = 0;
  for (int y = 0; y < page.Picture.height() / 2; ++y)
    for (int x = 0; x < page.Picture.width() / 2; ++x)
      if (qGray(page.Picture.pixel(x, y)) < 96) ++dark;
  EXPECT_GT(dark, 500) << "text on the page";

  // Another user's ticket, for a job of that user, does not open this address.
  QUrl other(url);
  QUrlQuery query(other);
  form->ed04->SetText("7.0");
  ASSERT_TRUE(form->BuildJobPackage());
  Variant own = VarArrayOf({form->JobPackage[0], form->JobPackage[1], form->JobPackage[2]});
  own[0][5] = "0001";
  const auto otherSession =
      peertest::OpenAs(server.Port(), "0001", peertest::LoginTicket(server.Port(), "0001"));
  const Variant otherServer(otherSession->AppServer());
  const QString otherJob = VarToStr(OleCall(otherServer, "Request1", {own, "WS-07"}));
  const QString otherTicket =
      VarToStr(OleCall(otherServer, "WebReportTicket", {otherJob, "0001"}));
  EXPECT_THROW(OleCall(form->AppServer, "WebReportTicket", {otherJob, "DS"}), std::exception)
      << "a ticket only for the job's own user";
  query.removeQueryItem("Ticket");
  query.addQueryItem("Ticket", otherTicket);
  other.setQuery(query);
  try {
    HttpGet(other.toString(QUrl::FullyEncoded));
    ADD_FAILURE() << "another user's ticket was accepted";
  } catch (const EWebRequestError& e) {
    EXPECT_TRUE(e.Message().contains("403")) << e.Message().toStdString();
  }
  EXPECT_NO_THROW(HttpGet(url)) << "the own ticket still opens the page";
  form->Free();
  EXPECT_EQ(server.Stop(), 0);
}
#endif

}  // namespace
}  // namespace qm
