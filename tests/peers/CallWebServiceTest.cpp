// CallWebService.so as the module reaches it: found by the platform's loader under the name
// "CallWebService.dll", its entry point looked up by name, called against a loopback server.
#include "peers/CallWebService/CallWebService.h"
#include "platform/System.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace qm {
namespace {

// Loads the library once per process through a function-local static, so every test reuses one
// handle; a failed load or symbol lookup returns null, which SetUp turns into a failed assertion
// before any call is made.
CallWebServiceFxFn Entry() {
  static const std::unique_ptr<Library> library = Library::Load("CallWebService.dll");
  if (!library) return nullptr;
  return reinterpret_cast<CallWebServiceFxFn>(library->Symbol("CallWebServiceFx"));
}

QByteArray Read(const QString& path) {
  QFile file(path);
  // A file that cannot be opened yields a marker text rather than an empty array, so an assertion
  // message tells a missing answer file apart from an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class CallWebServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Entry(), nullptr) << "CallWebService.dll or its entry point not found";
    server.OnPost("/Portal/Service", [this](const httplib::Request& request,
                                             httplib::Response& response) {
      // Counts every request that reaches the echo handler; the failure test expects it to stay at
      // zero even though two of its rows post to this path.
      ++calls;
      // The answer shows what arrived: the method's header, the content type and the body.
      response.set_content("<Echo action='" + request.get_header_value("SOAPAction") +
                               "' type='" + request.get_header_value("Content-Type") + "'>" +
                               request.body + "</Echo>",
                           "text/xml; charset=utf-8");
    });
    // Always answers 500 with a fault body, which the failure table expects to surface as a reason
    // containing the status.
    server.OnPost("/Broken", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      response.set_content("<Fault/>", "text/xml");
    });
    // The failure table uses this path for its "no answer in time" row, under the 300 ms timeout
    // it sets.
    server.HoldPost("/Slow");
    server.Start();
    answerFile = dir.filePath("answer.tmp");
  }
  int Call(const std::string& url, const char* method = "PORTAL.getAllUser",
           const QByteArray& request = "<Request/>") {
    // The temporary returned by toUtf8 lives until the end of the full expression, so its pointer
    // stays valid for the whole call.
    return Entry()(url.c_str(), method, request.constData(),
                   answerFile.toUtf8().constData());
  }

  test::LoopbackHttpServer server;
  QTemporaryDir dir;
  QString answerFile;
  int calls = 0;
};

TEST_F(CallWebServiceTest, PostsTheRequestWithTheMethodAndWritesTheAnswer) {
  // The non-ASCII attribute checks that the body arrives and is written back byte for byte as
  // UTF-8.
  const QByteArray request = QStringLiteral("<Request user=\"王小明\"/>").toUtf8();
  ASSERT_EQ(Call(server.Url("/Portal/Service"), "PORTAL.getAllUser", request), CALLWEBSERVICE_OK)
      << Read(answerFile).toStdString();
  // The echo shows the method wrapped in double quotes as the SOAPAction value and the content
  // type sent with the request.
  EXPECT_EQ(QString::fromUtf8(Read(answerFile)),
            QStringLiteral("<Echo action='\"PORTAL.getAllUser\"' type='text/xml; charset=utf-8'>"
                           "<Request user=\"王小明\"/></Echo>"));
}

TEST_F(CallWebServiceTest, AFailedCallLeavesItsReasonInTheAnswerFile) {
  test::RefusingPort refusing;
  // Shortens the wait so the /Slow row fails after about 300 ms.
  test::ScopedEnv timeout("QMX_WEBSERVICE_TIMEOUT_MS", "300");
  const std::string refused = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/";
  const struct {
    const char* name;
    std::string url;
    const char* method;
    const char* reason;  // a piece of the reason
  } rows[] = {
      {"an error status", server.Url("/Broken"), "M", "status 500"},
      {"a refused connection", refused, "M", refused.c_str()},
      {"no answer in time", server.Url("/Slow"), "M", "timed out"},
      {"another scheme", "file:///etc/passwd", "M", "file:///etc/passwd"},
      {"a quote in the method", server.Url("/Portal/Service"), "A\"B", "Not a method name"},
      {"a line break in the method", server.Url("/Portal/Service"), "A\r\nX-Other: 1",
       "Not a method name"},
  };
  for (const auto& row : rows) {
    // Opening for writing truncates the file, so a reason left by the previous row cannot satisfy
    // this row's check.
    ASSERT_TRUE(QFile(answerFile).open(QIODevice::WriteOnly)) << "an old answer";
    ASSERT_EQ(Call(row.url, row.method), CALLWEBSERVICE_FAILED) << row.name;
    const QByteArray reason = Read(answerFile);
    EXPECT_TRUE(reason.contains(row.reason)) << row.name << ": " << reason.toStdString();
    // The reason must be a single line ending in one line break.
    EXPECT_EQ(reason.count('\n'), 1) << row.name << ": one line";
  }
  EXPECT_EQ(calls, 0) << "a method that is not a name never reaches the service";
}

TEST_F(CallWebServiceTest, TheAnswerReplacesTheCallersPrivateFileButNeverFollowsALink) {
  // Prefilling 4096 bytes means the exact comparison below also proves the old content was
  // truncated, not just overwritten at its start.
  test::WriteFile(answerFile, QByteArray(4096, 'x'));
  ASSERT_EQ(::chmod(answerFile.toUtf8().constData(), 0600), 0);
  ASSERT_EQ(Call(server.Url("/Portal/Service")), CALLWEBSERVICE_OK);
  EXPECT_EQ(Read(answerFile), "<Echo action='\"PORTAL.getAllUser\"' "
                              "type='text/xml; charset=utf-8'><Request/></Echo>");
  struct stat info {};
  ASSERT_EQ(::stat(answerFile.toUtf8().constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "still the caller's file";

  const QString target = test::WriteFile(dir.filePath("target"), "kept");
  ASSERT_TRUE(QFile::remove(answerFile));
  // The answer path is now a link to another file; the call must refuse it and leave the target's
  // content as it was.
  ASSERT_TRUE(QFile::link(target, answerFile));
  EXPECT_EQ(Call(server.Url("/Portal/Service")), CALLWEBSERVICE_NO_ANSWER_FILE);
  EXPECT_EQ(Read(target), "kept");
  // A null answer path gives the same result code as a path it refuses.
  EXPECT_EQ(Entry()("http://127.0.0.1:1/", "M", "", nullptr), CALLWEBSERVICE_NO_ANSWER_FILE);
}

}  // namespace
}  // namespace qm
