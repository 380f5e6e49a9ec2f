// Reading a job package on the server side: the job record it makes, and its JSON export,
// in which every value keeps its kind visible.
#pragma once

#include "environment/schedule/PeriodSchedule.h"
#include "peers/PeerCalls.h"
#include "peers/appserver/AppServerStore.h"
#include "platform/Variant.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace qm::appserver {

// The code page in which workstations send narrow texts: the database code page of the server
// configuration ("DBCodePage" of [CodePage] in CorvaneS.ini), read now; kServerCodePage
// (PeerCalls.h) when the configuration names none or one the system cannot convert.
int ServerCodePage();

// The job a package describes: the package's bytes, the module, company, user, database and
// program type of its environment (elements 1, 4, 5, 6, 9), its generation mode (element 10;
// 0 when the environment has no such element) and when it is to run (element 11, else the
// moment of assembly, element 7). State "waiting". Raises EConvertError with the reason for a
// package that is not a list with an environment list first, names no module, or has a
// generation mode other than 0, 1 and 2; EWireError when it holds an automation object.
// A periodic package (element 3) is checked first: a schedule that cannot run as described is
// refused with EConvertError and its reason; an accepted one waits for its first run, with the
// schedule's note.
JobRecord JobFromPackage(const Variant& package, int codePage);

// The schedule of a stored periodic job; raises EConvertError when it no longer reads.
TPeriodicJob ScheduleOf(const JobRecord& job);

// JSON of a Variant: null, true/false, integers as numbers, wide text as a string; the other
// kinds as objects: {"empty": true}, {"double": x}, {"date": "yyyy-MM-ddThh:mm:ss.zzz",
// "days": x}, {"narrow": text, "codepage": n, "hex": bytes}; a list from 0 as an array, any
// other array as {"bounds": [[low, high], ...], "cells": [row-major cells]}.
QJsonValue VariantToJson(const Variant& value, int codePage);

// A job with its package decoded, its stored bytes in hexadecimal ("packageMsgpack"), its
// runs (each attempt) with the option values each received, its next run while it waits,
// when a failed run is tried again ("retryAt") and when the job ended ("ended").
QJsonObject JobToJson(const JobRecord& job, const std::vector<RunRecord>& runs, int codePage);

// An automation date as "yyyy-MM-ddThh:mm:ss.zzz".
QString DateText(double date);

}  // namespace qm::appserver
