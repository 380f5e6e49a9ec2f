/*
 * Makes blocking HTTP GET and POST calls through libcurl and returns the response body. Each call
 * gets a fresh handle from NewRequest, and Perform sets the shared options, collects the body
 * through Collect and turns a transport failure or a status of 400 or more into EWebRequestError.
 * The handle and header list are freed by their deleters, whether the call returns or throws.
 */
#include "platform/WebRequest.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace qm {

namespace {

// Returning the full chunk size tells curl every byte was taken; any other count would abort the
// transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
  return size * count;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

CurlHandle NewRequest() {
  static std::once_flag initialised;
  // call_once makes the global setup run exactly once, and thread-safely, before any handle is
  // created.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw EWebRequestError(QStringLiteral("No web request can be made"));
  return curl;
}

// Runs a prepared request against the URL; the answer's body. Raises on a transport failure
// and on an error status.
QByteArray Perform(CURL* curl, const QString& url, int timeoutMs) {
  const QByteArray address = url.toUtf8();
  QByteArray body;
  // Zeroed so that, when curl leaves no message, the thrown text falls back to curl_easy_strerror.
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, address.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  // Keeps curl from using signals for the timeout, which would disturb other threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK)
    throw EWebRequestError(QStringLiteral("%1: %2").arg(
        url, QString::fromUtf8(error[0] ? error : curl_easy_strerror(code))));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400)
    throw EWebRequestError(QStringLiteral("%1 answered with status %2").arg(url).arg(status));
  return body;
}

}  // namespace

QByteArray HttpGet(const QString& url, int timeoutMs) {
  const CurlHandle curl = NewRequest();
  return Perform(curl.get(), url, timeoutMs);
}

QByteArray HttpPost(const QString& url, const QByteArray& body, const QList<QByteArray>& headers,
                    int timeoutMs) {
  const CurlHandle curl = NewRequest();
  HeaderList list(nullptr, &curl_slist_free_all);
  // "Expect:" keeps curl from waiting for a "100 Continue" that some servers never send.
  QList<QByteArray> lines = headers;
  lines << QByteArrayLiteral("Expect:");
  for (const QByteArray& header : lines) {
    // A line break would let the text start a header (or the body) of its own.
    if (header.contains('\r') || header.contains('\n') || header.contains('\0'))
      throw EWebRequestError(QStringLiteral("A header line may not hold a line break"));
    // curl_slist_append returns the list's head, or null and leaves the old list as it was, so
    // `list` still owns and frees it.
    curl_slist* grown = curl_slist_append(list.get(), header.constData());
    if (!grown) throw EWebRequestError(QStringLiteral("No web request can be made"));
    // After the first append the head is unchanged, so a plain reset would free the list it then
    // holds.
    list.release();
    list.reset(grown);
  }
  curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
  // curl does not copy this buffer; `body` stays alive until Perform returns, and the explicit
  // size lets it hold zero bytes.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.constData());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list.get());
  return Perform(curl.get(), url, timeoutMs);
}

}  // namespace qm
