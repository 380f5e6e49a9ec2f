// The application server's module object "ReportCounterS.dmReportCounter", built as the
// library ReportCounterS.so. The server creates one for each connection that opens it; local
// mode creates one in the client's own process through CreateOleObject.
//
// Methods (arguments in order; a "list" is one Variant array argument):
//   Request(package)                         -> job identifier, or "ERROR" (see ErrorDescript)
//   Request1(package, computer name)         -> the same, keeping the computer name
// Property (write only):
//   ReceivedPackage                          the msgpack bytes (narrow text) in which the
//                                            package of the next Request or Request1 came
//                                            over the wire; the job keeps them as its
//                                            package. Without it the package is encoded.
//   ErrorDescript()                          -> text of this object's last failure
//   UpdateStatus1(job id, texts, date-time)  -> nothing; stores the texts as the job's report;
//                                               raises for an unknown job
//   SQLType()                                -> 3, the kind of database (0 MSSQL, 1 Oracle,
//                                               2 DB2, 3 SQLite)
//   GetPower([db name, user, program, ""])   -> rights answer [user, "user,program,db,FLAGS",
//                                               program, rights text, restriction text,
//                                               [n, item 1 .. item n]]; FLAGS "NNNNNNNN"
//                                               and no items when the user has no rights row
//   LoadTable([user, program])               -> nothing; selects the rows of "pvdConSave"
//   InsertConTable([name, user, YYYYMMDD, program, names text, values text, replace])
//   DeleteConTable([name, user, program])
//   ChangeConName([old name, user, program], [new name, user, program])
//                                            -> "" on success, else the reason
//   Schemes belong to a user: the object serves the schemes of one user alone, the user the
//   connection was opened for (BindUser), or else the first user a scheme request names. A
//   request naming another user is refused (LoadTable raises, the others answer the reason);
//   a rename keeps its user and program.
//   GetProviderFields(provider)              -> the field names of the provider's rows
//   GetProviderRows(provider)                -> [row, row, ...], each row the fields in that
//                                               order, sorted by the index of name, user,
//                                               program; only "pvdConSave" is known, and it
//                                               delivers the rows LoadTable selected, read
//                                               at the time of the call
// Scheme values are stored in the kind they came in (narrow text stays code-page bytes).
//
// A connection of a logged-in session (the server binds the object with BindUser(user,
// company)) acts for that user and company alone: a package naming another user or company is
// answered "ERROR" with the reason in ErrorDescript, and so is one of a program whose rights
// flags do not give the user the right to run it (the second character "Y"); GetPower,
// WebReportTicket and GetReport naming another user raise; UpdateStatus1, WebReportTicket and
// GetReport know no job of another user or company. Created in-process, or bound without a
// company (a server's trusted local mode), the object checks none of this.
//
// The second module object of the library, "ReportCounterS.dmHostServices", answers the data
// that a host's counter, validator and lookup objects read (HostData.h has the tables, keys
// and statements). Methods:
//   GetSysInfo(company)                      -> [0..1, 0..n-1]: [0, i] name, [1, i] value
//   CheckValue(table, key, db, [params], out result)
//                                            -> true and the row in argument 4 when a row
//                                               matches; false and Empty in it otherwise
//   QueryData(table, key, db, [params], out result)
//                                            -> the same statements and answer
//   GetLookupList(table, key, db, [params])  -> [[caption, ...], [row, row, ...]]
//   GetCounter(name, argument, [company, db])
//                                            -> for "SIMPLESQL" with [statement, field]: the
//                                               rows [[value], ...]; a statement that is not
//                                               a known one, or another name, raises
//   GetPhrases(user, db)                     -> [phrase, ...]
//   GetNewMessages(user)                     -> [text, ...]: the user's unread system messages
//                                               (completion notices, Notices.h), oldest
//                                               first; they are read from then on. Only the
//                                               connection's user (the session's, else the
//                                               first user asked for) is served; another user
//                                               is refused
// For a logged-in session the data are limited to its user and company (HostData.h).
// Unknown tables and keys raise, naming them. One database serves every database name.
//
// Where the database lives: the server passes its platform folder to the second factory. The
// registry factory, used by local mode, takes the folder from the environment variable
// QMX_SERVER_PLATFORM or else from the registry value "ServerPath" of
// HKEY_LOCAL_MACHINE\Software\QMX\Corvane, the server installation's folder.
#pragma once

#include "platform/Automation.h"

namespace qm::appserver {

inline const QString kReportCounterProgId = QStringLiteral("ReportCounterS.dmReportCounter");
inline const QString kHostServicesProgId = QStringLiteral("ReportCounterS.dmHostServices");
// The server's own method with which it gives a module object the user of the connection that
// opened it, and for a logged-in session the user's company: BindUser(user[, company]).
// Clients cannot call it.
inline const QString kBindUserMethod = QStringLiteral("BindUser");
// The library and its two factory exports.
inline constexpr char kReportCounterLibrary[] = "ReportCounterS.dll";
inline constexpr char kRegistryFactory[] = "CreateReportCounterS";
inline constexpr char kFolderFactory[] = "CreateReportCounterSIn";
inline constexpr char kPlatformVariable[] = "QMX_SERVER_PLATFORM";

// Whether a name is one of the library's ProgIDs (compared without regard to case).
inline bool IsModuleObjectName(const QString& name) {
  return name.compare(kReportCounterProgId, Qt::CaseInsensitive) == 0 ||
         name.compare(kHostServicesProgId, Qt::CaseInsensitive) == 0;
}

// The signature of the export that takes the platform folder.
using FolderFactoryExport = Dispatch* (*)(const char16_t* progId, const char16_t* folder);

}  // namespace qm::appserver
