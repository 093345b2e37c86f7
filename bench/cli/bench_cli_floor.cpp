// The floor of a Qt program that sends one command: the request of the command line (GET, the two
// header fields, 2 s limit, http only, no proxy) made with libcurl directly, from a program that
// links Qt Core (and calls it once, so that it is loaded and set up as in any Qt program) but runs
// none of the remote's code. bench_cli times it beside zelkoran-cli send up and the curl command
// line: what separates it from curl is the cost of loading Qt Core.
//
//   bench_cli_floor http://<host>:<port>/remoteCommand=up
#include <QtGlobal>

#include <curl/curl.h>

#include <cstdio>

namespace {
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || !qVersion())
        return 2;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *handle = curl_easy_init();
    curl_slist *fields = curl_slist_append(nullptr, "Content-Type: text/xml");
    fields = curl_slist_append(fields, "User-Agent: X-User-Agent");
    curl_easy_setopt(handle, CURLOPT_URL, argv[1]);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, fields);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 2000L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode rc = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(fields);
    curl_easy_cleanup(handle);
    curl_global_cleanup();
    return rc == CURLE_OK && status >= 200 && status < 300 ? 0 : 1;
}
