// The download library of program updates. Texts are zero-terminated UTF-8; every export
// answers non-zero for success.
//
//   CompareFileToDown(stamp, local file)
//       whether the local file must be fetched again: it is missing, or its modification time
//       (UTC, to the second) differs from the stamp "YYYY-MM-DD hh:mm:ss" (UTC). An empty or
//       unreadable stamp asks for nothing.
//   QMDownLoadFileEx(kind, address, owner, timeout seconds, remote archive, temporary archive,
//                    text slot, error[256], pointer slot, quiet)
//       fetches the remote archive, a URL written with "/" or "\" ("http:\\host:port\x.zip"),
//       after `address` when that is not empty; http and https only. The archive is stored
//       under the temporary name only once it has come whole. The slots are not used.
//   UnZipFilesOrDir(archive, target folder, error[256], pointer slot)
//       unpacks every file of the archive into the folder, giving each the modification time it
//       has in the archive. Entries that would leave the folder (absolute names, "..", links)
//       refuse the whole archive. Each file is written beside its target first and takes its
//       place only when every file of the archive was written, so that a failure leaves the old
//       files as they were.
#pragma once

extern "C" {
__attribute__((visibility("default"))) int CompareFileToDown(const char* stamp,
                                                              const char* localFile);
__attribute__((visibility("default"))) int QMDownLoadFileEx(int kind, const char* address,
                                                            const char* owner,
                                                            const char* timeout,
                                                            const char* remoteArchive,
                                                            const char* tempArchive, char** text,
                                                            char* error, void** pointer,
                                                            bool quiet);
__attribute__((visibility("default"))) int UnZipFilesOrDir(const char* archive,
                                                           const char* targetFolder, char* error,
                                                           void** pointer);
}
