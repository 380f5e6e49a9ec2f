/* CallWebService: calls one method of a web service (SOAP style) and leaves its answer in a
 * file. The module loads the library by name at run time and looks the entry point up by the
 * name declared here.
 *
 * CallWebServiceFx(address, method, request, answerFile)
 *   Every text is UTF-8 and ends with a NUL. The request text is posted to the address
 *   (http or https) with the headers
 *       SOAPAction: "<method>"
 *       Content-Type: text/xml; charset=utf-8
 *   and the body of the answer is written, as it came (UTF-8), into the file named by
 *   answerFile, replacing what the file held. An existing file is written in place (so a caller
 *   may hand over a private file it created); a missing one is created readable by its owner
 *   alone; a symbolic link is not followed.
 *
 *   Result:
 *     0  the answer is in the file;
 *     1  the call failed (the address could not be reached, no answer came in time, the server
 *        answered with a status of 400 or above, or an argument was unusable): the file holds
 *        the reason as one line of UTF-8 text instead of an answer;
 *     2  the file could not be written; nothing in it can be relied on.
 *
 *   Timeout: the whole call may take at most the number of milliseconds in the environment
 *   variable QMX_WEBSERVICE_TIMEOUT_MS (a positive whole number), 30000 without it.
 *
 * The call blocks the calling thread until it ends. It may be made from several threads.
 */
#ifndef CALLWEBSERVICE_H
#define CALLWEBSERVICE_H

#if defined(CALLWEBSERVICE_BUILD)
#define CALLWEBSERVICE_API __attribute__((visibility("default")))
#else
#define CALLWEBSERVICE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The results of CallWebServiceFx. */
enum {
  CALLWEBSERVICE_OK = 0,
  CALLWEBSERVICE_FAILED = 1,
  CALLWEBSERVICE_NO_ANSWER_FILE = 2
};

/* The type of the entry point, for a loader that looks it up by name. */
typedef int (*CallWebServiceFxFn)(const char* address, const char* method, const char* request,
                                  const char* answerFile);

CALLWEBSERVICE_API int CallWebServiceFx(const char* address, const char* method,
                                        const char* request, const char* answerFile);

#ifdef __cplusplus
}
#endif

#endif /* CALLWEBSERVICE_H */
