// The commands of qmx-appserver that set up and look after its database, and the session
// settings of a serving server.
//
//   init [--demo] [--password-file F]   creates (or brings up to date) the database, empty;
//                                       --demo puts the demo company in a new database, with
//                                       the password for its user DS
//   user add USER --company C [--name N] [--password-file F]
//   user passwd USER [--password-file F]
//   user disable USER | user enable USER
//   rights USER                         lists the user's rights: db, program, flags, text
//   rights USER PROGRAM FLAGS --db DB [--text T]
//                                       sets them; FLAGS are eight "Y"/"N": the first opens
//                                       the program, the second runs it (submits jobs), the
//                                       seventh and eighth allow the two lookup kinds
//   setting NAME VALUE [--company C]    a company's system setting, or without a company one
//                                       of the server's (WebReportSiteUrl, StartupPortal,
//                                       Portal WS)
//   backup FILE                         a consistent copy of the database, taken while the
//                                       server serves
//
// Passwords come from --password-file, else QMX_PASSWORD, else the terminal (PasswordInput.h).
//
// Session settings, section [Security] of the server configuration (CorvaneS.ini):
//   SessionHours   how long a session ticket lasts after its login (12 by default)
//   TrustedLocal   "Y": an open without a ticket is accepted for the user it names; only for a
//                  server that listens on loopback (a demo on one machine)
#pragma once

#include "peers/appserver/ModuleSession.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::appserver {

// Runs an administration command on the database of `folder`; none when `command` is not one
// of them. The answer is the exit code: 0 done, 1 failed (the reason is logged), 2 usage.
std::optional<int> RunAdminCommand(const QString& command, const QStringList& positional,
                                   const QMap<QString, QString>& options, const QString& folder);

// The session settings of the server configuration for a server listening on `host`; none,
// with the reason, when trusted local mode is asked for on an address other than loopback.
std::optional<SessionPolicy> ReadSessionPolicy(const QString& host, QString* why);

}  // namespace qm::appserver
