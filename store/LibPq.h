// PostgreSQL's client library, loaded when a PostgreSQL database is first used: a run that
// mirrors into SQLite, or only checks a file, maps neither libpq nor the twenty libraries it
// brings (about 6 MiB of every process).
#pragma once

#include <libpq-fe.h>

namespace pelerin {

// The functions the PostgreSQL store calls, under libpq's own names and types.
struct LibPq {
    decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
    decltype(&::PQstatus) PQstatus = nullptr;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQfinish) PQfinish = nullptr;
    decltype(&::PQexec) PQexec = nullptr;
    decltype(&::PQexecParams) PQexecParams = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
    decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
    decltype(&::PQntuples) PQntuples = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQputCopyData) PQputCopyData = nullptr;
    decltype(&::PQputCopyEnd) PQputCopyEnd = nullptr;
    decltype(&::PQgetResult) PQgetResult = nullptr;
};

// Loads libpq.so.5 on the first call. Throws StoreError when it cannot be loaded.
const LibPq& Pq();

// Loads the library of this name. Throws StoreError when it cannot be loaded or lacks one of
// the functions.
LibPq LoadLibPq(const char* name);

}  // namespace pelerin
