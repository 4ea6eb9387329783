/*
 * Opens the PostgreSQL client library at run time and hands out its functions as a table of
 * pointers. LoadLibPq opens the library and has Resolve fill the table one name at a time. A name
 * that is not found throws, so no half-filled table is returned. Pq keeps one table for the whole
 * process.
 */
#include "store/LibPq.h"

#include <dlfcn.h>

#include <string>

#include "store/StoreError.h"

namespace pelerin {

namespace {

// The soname of Debian's libpq5, which the package depends on.
constexpr const char* kLibPqName = "libpq.so.5";

// The cast takes its type from the member passed in, so the compiler cannot notice a name paired
// with the wrong member.
template <typename Function>
void Resolve(void* library, const char* library_name, const char* name, Function& function) {
    void* found = ::dlsym(library, name);
    if (found == nullptr) {
        throw StoreError(std::string("PostgreSQL's client library ") + library_name + " lacks " +
                         name);
    }
    function = reinterpret_cast<Function>(found);
}

}  // namespace

LibPq LoadLibPq(const char* name) {
    // Never closed: the functions stay in use until the process ends.
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = ::dlerror();
        throw StoreError(std::string("cannot load PostgreSQL's client library: ") +
                         (why != nullptr ? why : name));
    }
    // A function added to LibPq needs its own Resolve here, or its pointer stays null.
    LibPq pq;
    Resolve(library, name, "PQconnectdbParams", pq.PQconnectdbParams);
    Resolve(library, name, "PQstatus", pq.PQstatus);
    Resolve(library, name, "PQsetNoticeProcessor", pq.PQsetNoticeProcessor);
    Resolve(library, name, "PQerrorMessage", pq.PQerrorMessage);
    Resolve(library, name, "PQfinish", pq.PQfinish);
    Resolve(library, name, "PQexec", pq.PQexec);
    Resolve(library, name, "PQexecParams", pq.PQexecParams);
    Resolve(library, name, "PQresultStatus", pq.PQresultStatus);
    Resolve(library, name, "PQresultErrorMessage", pq.PQresultErrorMessage);
    Resolve(library, name, "PQresultErrorField", pq.PQresultErrorField);
    Resolve(library, name, "PQntuples", pq.PQntuples);
    Resolve(library, name, "PQgetvalue", pq.PQgetvalue);
    Resolve(library, name, "PQgetisnull", pq.PQgetisnull);
    Resolve(library, name, "PQclear", pq.PQclear);
    Resolve(library, name, "PQputCopyData", pq.PQputCopyData);
    Resolve(library, name, "PQputCopyEnd", pq.PQputCopyEnd);
    Resolve(library, name, "PQgetResult", pq.PQgetResult);
    return pq;
}

// Callers that arrive together during the first load wait for it, as C++ initializes a local
// static once.
const LibPq& Pq() {
    // A load that failed is tried again by the next call.
    static const LibPq pq = LoadLibPq(kLibPqName);
    return pq;
}

}  // namespace pelerin
