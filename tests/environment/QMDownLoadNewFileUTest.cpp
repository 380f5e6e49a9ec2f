// Program update through the real download library against an update source on loopback: the
// file information in both notations, the upgrader switch, a current file, a share, a sealed
// archive taken, and altered, wrongly signed, escaping and cut archives refused with the old
// file kept; Abort and Retry.
#include "environment/QMDownLoadNewFileU.h"
#include "platform/widgets/Dialogs.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <map>
#include <mutex>

namespace qm {
namespace {

// ParseFileInformation reads either the tag notation or the "Key = 'value'" notation. Modify is
// kept as written, and SourceFolder is Path up to and including its last backslash. An unclosed
// tag leaves Modify empty while Path still comes from the other notation. A path with no backslash
// yields no folder.
TEST(FileInformation, BothNotationsAndMissingValues) {
  const struct {
    const char* text;
    const char* modify;
    const char* folder;
  } rows[] = {
      {"<File><Modify>2024-01-31</Modify><Path>D:\\Pkg\\S\\XS.DLL</Path></File>", "2024-01-31",
       "D:\\Pkg\\S\\"},
      {"Modify = '2024-01-31 08:00:00', Path = 'D:\\Pkg\\XS.DLL'", "2024-01-31 08:00:00",
       "D:\\Pkg\\"},
      {"<Modify>2024-01-31 Path = 'D:\\A\\X.DLL'", "", "D:\\A\\"},  // no end tag
      {"nothing here", "", ""},
      {"<Path>XS.DLL</Path>", "", ""},  // no folder part
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const TFileInformation info = ParseFileInformation(QString::fromUtf8(row.text));
    EXPECT_EQ(info.Modify, QString::fromUtf8(row.modify));
    EXPECT_EQ(info.SourceFolder, QString::fromUtf8(row.folder));
  }
}

// Each row gets its own PlatformFixture, so registry values do not carry over. Only the trimmed
// value "1" allows updates; "Y" or a missing key does not.
TEST(UpgraderSwitch, OnlyATrimmedOneAllowsUpdates) {
  const struct {
    const char* keys;
    bool allowed;
  } rows[] = {
      {"[HKEY_LOCAL_MACHINE\\Software\\NORL\\Ravelwick]\n\"GoAhead\"=\" 1 \"\n", true},
      {"[HKEY_LOCAL_MACHINE\\Software\\NORL\\Ravelwick]\n\"GoAhead\"=\"Y\"\n", false},
      {"", false},
  };
  for (const auto& row : rows) {
    test::PlatformFixture platform;
    platform.AddRegistry(QString::fromUtf8(row.keys));
    EXPECT_EQ(CheckUpgraderGoAhead(), row.allowed) << row.keys;
  }
}

// A library without its comparison cannot tell whether a file is current.
TEST(DownloadLibrary, AMissingEntryPointIsAnError) {
  // The first assertion proves that the real library was loaded, so the nulls set next are what
  // the converter sees. CompareFile reports a missing entry point by throwing, while DownLoadFile
  // returns false and fills error.
  TQMDownLoad download;
  ASSERT_NE(download.CompareFileToDown, nullptr) << "the library beside the module";
  download.CompareFileToDown = nullptr;
  download.QMDownLoadFileEx = nullptr;
  EXPECT_EQ(test::ErrorOf([&] { download.CompareFile("x", "y"); }),
            "function QmDownLoad.CompareFileToDown not found!");
  QString error;
  EXPECT_FALSE(download.DownLoadFile("a", "b", error));
  EXPECT_EQ(error, "function QmDownLoad.QMDownLoadFile not found!");
}

// With link set, the entry is written as a Unix symbolic link whose target is content.
struct Entry {
  std::string name;
  std::string content;
  bool link = false;
};

// A zip archive of the entries, its comment the stamp.
std::string Zip(const std::vector<Entry>& entries, const QString& stamp) {
  // The millisecond clock names the temporary archive, which is removed again once its bytes are
  // read.
  const QString path = QDir::temp().filePath(QStringLiteral("qmx-zip-%1.zip")
                                                 .arg(QDateTime::currentMSecsSinceEpoch()));
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const Entry& e : entries) {
    // With freep 0, libzip does not take the buffer, and it reads it only at zip_close; this holds
    // because entries outlives the call.
    zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The upper 16 bits of the external attributes hold the Unix mode; 0120777 marks a symbolic
    // link with all permission bits.
    if (e.link)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                       ZIP_OPSYS_UNIX, (0120777u << 16));
  }
  const QByteArray comment = stamp.toUtf8();
  // Zip comments are limited to 16 bits of length, hence the cast; the comment carries the stamp.
  zip_set_archive_comment(archive, comment.constData(), static_cast<zip_uint16_t>(comment.size()));
  // zip_close writes the archive to disk; only after it can the file be read back.
  zip_close(archive);
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  file.remove();
  return bytes.toStdString();
}

QString Hex(const unsigned char* bytes, std::size_t size) {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)).toHex());
}

// Each fixture makes a fresh Ed25519 key pair and writes its public half into the client
// configuration. Publish then signs with the matching secret half, held in static members that
// each construction replaces. An HTTP source on loopback serves published archives, and the flags
// failures and cut shape its answers.
class ProgramUpdateTest : public testing::Test {
 protected:
  ProgramUpdateTest() : platform(ClientIni()) {}
  // Runs in the member initialiser, before the platform exists, so the key must be made here
  // rather than in SetUp.
  static QString ClientIni() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey_, secretKey_);
    return QStringLiteral("[CodePage]\nUICodePage=936\n[Update]\nPublicKey=%1\n")
        .arg(Hex(publicKey_, sizeof publicKey_));
  }
  // The local file gets the time 2026-01-01 08:00 UTC, earlier than kStamp, so it counts as out of
  // date.
  void SetUp() override {
    platform.AddRegistry(
        "[HKEY_LOCAL_MACHINE\\Software\\NORL\\Ravelwick]\n\"GoAhead\"=\"1\"\n");
    ASSERT_TRUE(QDir().mkpath(platform.ServerFolder() + "S_PKG"));
    local = platform.ServerFolder() + "S_PKG/EXGR05S.so";
    Write(local, "old library", QDateTime(QDate(2026, 1, 1), QTime(8, 0), QTimeZone::utc()));
    // The handler runs on the server's thread; the mutex guards served, requests and failures. The
    // request counter rises even for requests that are failed on purpose.
    source.OnGet(R"(/update/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      ++requests;
      // While failures is above zero, each request is answered 503 and uses up one failure.
      if (failures > 0) {
        --failures;
        response.status = 503;
        return;
      }
      // The first capture is the path after /update/; unpublished names get 404.
      const auto found = served.find(request.matches[1]);
      if (found == served.end()) {
        response.status = 404;
        return;
      }
      // Announces twice the body's length but sends only half, then ends the stream, so the client
      // sees a body cut short.
      if (cut) {
        const std::string body = found->second;
        response.set_content_provider(body.size() * 2, "application/zip",
                                      [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                        if (offset > 0) return false;  // the line drops
                                        sink.write(body.data(), body.size() / 2);
                                        return true;
                                      });
        return;
      }
      response.set_content(found->second, "application/zip");
    });
    // A port of zero or less means the server did not start.
    port = source.Start();
    ASSERT_GT(port, 0);
  }
  static void Write(const QString& path, const QByteArray& content, const QDateTime& time) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // The time is set after writing, so writing does not overwrite it.
    file.setFileTime(time, QFileDevice::FileModificationTime);
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }
  // Publishes an archive under the name and answers the file information that describes it,
  // sealed with `key` (the update source's by default) over the `sealed` bytes (the archive's
  // by default).
  QString Publish(const std::string& archive, const unsigned char* key = nullptr,
                  const std::string* sealed = nullptr) {
    {
      std::lock_guard lock(mutex);
      served["exgr05s.so.zip"] = archive;
    }
    // Sealing other bytes than those served makes the hash disagree with the download while the
    // signature still verifies.
    const std::string& bytes = sealed ? *sealed : archive;
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex());
    // The signature covers the text SealedText builds from name, stamp and hash. The returned
    // information gives the stamp as Modify and a backslash URL to the loopback port.
    const QByteArray text = SealedText("EXGR05S.so", kStamp, sha).toUtf8();
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.constData()),
                         static_cast<unsigned long long>(text.size()), key ? key : secretKey_);
    return QStringLiteral("<Modify>%1</Modify><Path>http:\\\\127.0.0.1:%2\\Update\\EXGR05S.so</Path>"
                          "<Sha256>%3</Sha256><Signature>%4</Signature>")
        .arg(kStamp)
        .arg(port)
        .arg(sha, Hex(signature, sizeof signature));
  }
  // One entry named like the local file with the new content, and the stamp as its comment.
  std::string NewArchive() { return Zip({{"EXGR05S.so", "new library"}}, kStamp); }

  // Serves as the published Modify time; after an update, the local file's modification time in
  // UTC reads the same.
  static inline const QString kStamp = QStringLiteral("2026-12-01 09:30:00");
  static inline unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES];
  static inline unsigned char secretKey_[crypto_sign_SECRETKEYBYTES];
  test::PlatformFixture platform;
  // The update keeps its archive in the temporary folder under the library's name: a folder of
  // this test's own, so that tests running at the same time do not share it.
  QTemporaryDir temp;
  // Declared after temp, so the folder exists before TMPDIR is pointed at it.
  test::ScopedEnv tempFolder{"TMPDIR", temp.path()};
  ScopedScriptedDialogs dialogs;
  QString local;
  test::LoopbackHttpServer source;
  int port = 0;
  std::mutex mutex;
  std::map<std::string, std::string> served;
  int requests = 0;
  // Counted down by the handler; each failure costs one request.
  int failures = 0;  // requests still to be answered with an error
  // Makes the handler cut every body in half.
  bool cut = false;
};

TEST_F(ProgramUpdateTest, ASealedNewerArchiveReplacesTheFileAndMakesItCurrent) {
  QString error;
  // A single fetch replaces the content and gives the file the published time; the downloaded
  // archive stays in the temporary folder.
  ASSERT_TRUE(UpdateFromFileInfo(Publish(NewArchive()), local, false, error)) << error.toStdString();
  EXPECT_EQ(Read(local), "new library");
  EXPECT_EQ(QFileInfo(local).lastModified().toUTC().toString("yyyy-MM-dd hh:mm:ss"), kStamp);
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(QFileInfo::exists(temp.path() + "/EXGR05S.so.zip")) << "the archive stays";
  // Current now: asked again, nothing is fetched.
  ASSERT_TRUE(UpdateFromFileInfo(Publish(NewArchive()), local, false, error));
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(dialogs->Records().empty());
}

TEST_F(ProgramUpdateTest, ArchivesWithoutTheSourcesSealOrLeavingTheFolderAreRefused) {
  unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES], otherSecret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(otherPublic, otherSecret);
  const std::string genuine = NewArchive();
  const std::string altered = Zip({{"EXGR05S.so", "evil library"}}, kStamp);
  const struct {
    const char* name;
    std::function<QString()> info;
    const char* reason;
  } rows[] = {
      {"altered after sealing", [&] { return Publish(altered, nullptr, &genuine); },
       "DownLoad new file[%1] failed. the archive is not the one the update source sealed"},
      {"sealed with another key", [&] { return Publish(genuine, otherSecret); },
       "DownLoad new file[%1] failed. the seal is not the update source's"},
      {"no seal", [&] { return Publish(genuine).section("<Sha256>", 0, 0); },
       "DownLoad new file[%1] failed. the update carries no seal"},
      {"an entry leaving the folder",
       [&] { return Publish(Zip({{"EXGR05S.so", "new"}, {"../escaped", "x"}}, kStamp)); },
       "Unzip new file[%1] failed. the entry \"../escaped\" would leave the folder"},
      {"a link", [&] { return Publish(Zip({{"EXGR05S.so", "/etc/passwd", true}}, kStamp)); },
       "Unzip new file[%1] failed. the entry \"EXGR05S.so\" would leave the folder"},
      {"an absolute entry", [&] { return Publish(Zip({{"/tmp/qmx-absolute", "x"}}, kStamp)); },
       "Unzip new file[%1] failed. the entry \"/tmp/qmx-absolute\" would leave the folder"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QString error;
    // Not interactive, so a failure comes back only in error; the old content must stay after
    // every row.
    EXPECT_FALSE(UpdateFromFileInfo(row.info(), local, false, error));
    EXPECT_EQ(error, QString::fromUtf8(row.reason).arg(local));
    EXPECT_EQ(Read(local), "old library");
  }
  // No refused entry may have been written outside the folder.
  EXPECT_FALSE(QFileInfo::exists(platform.ServerFolder() + "escaped"));
  EXPECT_FALSE(QFileInfo::exists("/tmp/qmx-absolute"));
  EXPECT_TRUE(dialogs->Records().empty()) << "never a message box when not interactive";
}

TEST_F(ProgramUpdateTest, ACutDownloadKeepsTheOldFile) {
  cut = true;
  QString error;
  EXPECT_FALSE(UpdateFromFileInfo(Publish(NewArchive()), local, false, error));
  // Only the prefix is fixed, since the detail of a cut transfer comes from the download library.
  EXPECT_TRUE(error.startsWith(QStringLiteral("DownLoad new file[%1] failed. ").arg(local)))
      << error.toStdString();
  EXPECT_EQ(Read(local), "old library");
}

TEST_F(ProgramUpdateTest, InteractiveRetryThenSuccessOrAbort) {
  const QString info = Publish(NewArchive());
  // The first request gets 503; the Abort and Retry dialog is answered Retry, and the second
  // request succeeds.
  failures = 1;  // the source is not ready the first time
  dialogs->AnswerMessages({mrRetry});
  QString error;
  EXPECT_TRUE(UpdateFromFileInfo(info, local, true, error)) << error.toStdString();
  ASSERT_EQ(dialogs->Messages().size(), 1u);
  EXPECT_TRUE(dialogs->Messages()[0].Text.startsWith(
      QStringLiteral("DownLoad new file[%1] failed. ").arg(local)));
  EXPECT_EQ(dialogs->Messages()[0].Buttons, TMsgDlgButtons(mbAbort) | mbRetry);
  EXPECT_EQ(Read(local), "new library");

  // Abort ends it with the message.
  dialogs->Clear();
  // Restores the old content and time so the file is out of date again for the Abort case.
  Write(local, "old library", QDateTime(QDate(2026, 1, 1), QTime(8, 0), QTimeZone::utc()));
  // More failures than tries are left, so the loop ends only by Abort, with the dialog text equal
  // to error.
  failures = 5;
  dialogs->AnswerMessages({mrAbort});
  EXPECT_FALSE(UpdateFromFileInfo(info, local, true, error));
  ASSERT_EQ(dialogs->Messages().size(), 1u);
  EXPECT_EQ(dialogs->Messages()[0].Text, error);
  EXPECT_EQ(Read(local), "old library");

  // A file on a share is never updated.
  const QString share = QStringLiteral("\\\\srv\\pkg\\x.dll");
  // A UNC path is refused before any download.
  EXPECT_FALSE(DownloadNewFile(kStamp, "http:\\\\127.0.0.1\\", share, true, error));
  EXPECT_EQ(error, QStringLiteral("Net File can't update![%1]").arg(share));
}

}  // namespace
}  // namespace qm
