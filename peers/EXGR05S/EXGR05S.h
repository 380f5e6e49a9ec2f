// EXGR05S: the server library of the module EXGR05, loaded by name ("EXGR05S.dll", here
// EXGR05S.so) by a workstation's direct query and by the application server's job runner.
// Its one export, GetSvrController, hands out a server controller; the caller runs the job
// through it, reads its message text and destroys it. The order of the virtual operations is
// fixed: callers call them by slot.
//
// Run parameters, one list from 0 (texts wide or narrow; narrow ones in code page 936):
//   program type other than "B":
//     [job id, report name, company, user, database, option values, mode, program type,
//      run id, product id, captions-built flag, language code page (, platform folder)]
//   program type "B":
//     [job id, company, user, option values, database, run id, product id (, platform folder)]
// Mode 1 is a run on a workstation, 0 a run by the application server's job runner. The
// report name (the form's report extension name) and the run id (the report key) name the
// report file. The trailing platform folder is given by the job runner only; without it the
// server configuration's platform folder is used.
//
// The option values are the module's job options, indexed from 1: 1 source and 2 target
// product line as [code, text] ("1" KX-ERP, "2" Tavix, "3" both), 3 documents as [code, text]
// ("1" to "9" one kind, "A" all nine), 4 source and 5 target version number as texts.
//
// A run writes the report "<platform folder>Reports/EXGR05_<run id>[_<report name>].txt"
// (UTF-8; names keep letters, digits, "-" and "_", other characters become "_"; an empty run
// id gives the job id, else "local"): one "Key=value" line each, in this order:
//   Module, JobID, RunID, Company, User, Database, ProgramType, Mode, ProductID, CodePage,
//   Time ("YYYY/MM/DD hh:nn:ss"), Option1 .. Option5 ("code;text" for a choice),
//   Result<kind> for each document kind of the run ("<kind name>;<directions>;<status>"; the
//   directions "KX-ERP <source version> -> Tavix <target version>", joined by ", "; the status
//   "done", or "refused: <reason>"), Status ("done" or "refused").
// Version numbers are the server part's to check: an empty one refuses every kind with the
// reason "来源版号不可空白" (source) or "目的版号不可空白" (target); the same single product
// line as source and target refuses with "来源与目的产品别相同". A refused run still ends
// normally, with its reasons as the message text. Parameters that are no job's make Run raise.
// This library stands in for the transfer itself and holds no documents: a "done" kind is one
// whose options were accepted.
#pragma once

#include "framework/SvrController.h"

// The library's one export; the caller owns the controller.
extern "C" __attribute__((visibility("default"))) qm::TSvrController* GetSvrController();
