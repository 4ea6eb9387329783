#include "store/PostgresConnection.h"

#include <cstring>

#include "store/ColumnText.h"
#include "store/Secrets.h"
#include "store/StoreError.h"

namespace pelerin {

namespace {

// No statement of the mirror leaves its transaction idle for long: it reads a file between
// two statements at most.
constexpr int kIdleInTransactionMs = 60000;
// The server's code for a missing privilege.
constexpr const char* kInsufficientPrivilege = "42501";

// libpq's messages run over several lines; one line reads better on standard error.
std::string OneLine(const char* message) {
    std::string text;
    for (const char* c = message == nullptr ? "" : message; *c != '\0'; ++c) {
        const bool blank = *c == '\n' || *c == '\t' || *c == ' ';
        if (!blank) {
            text += *c;
        } else if (!text.empty() && text.back() != ' ') {
            text += ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Notices ("relation already exists, skipping") are for a person at psql, not for a run.
void IgnoreNotice(void*, const char*) {}

bool LacksPrivilege(const Result& result) {
    const char* code = result ? Pq().PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    return code != nullptr && std::strcmp(code, kInsufficientPrivilege) == 0;
}

}  // namespace

PostgresConnection::PostgresConnection(const std::string& conninfo, int connect_timeout_s,
                                       int statement_timeout_ms, StoreAccess access)
    : name_(WithoutPassword(conninfo)), passwords_(PasswordTexts(conninfo)), access_(access) {
    const std::string timeout = std::to_string(connect_timeout_s);
    // Defaults first: what the connection string says overrides them. A network that
    // goes silent ends the wait as a time-out would.
    const char* keys[] = {
        "connect_timeout",  "application_name", "keepalives_idle", "keepalives_interval",
        "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const std::string user_timeout = std::to_string(statement_timeout_ms);
    const char* values[] = {timeout.c_str(),      "pelerin",        "10",   "5", "3",
                            user_timeout.c_str(), conninfo.c_str(), nullptr};
    connection_.reset(Pq().PQconnectdbParams(keys, values, 1));
    if (!connection_ || Pq().PQstatus(connection_.get()) != CONNECTION_OK) {
        Fail("cannot connect");
    }
    Pq().PQsetNoticeProcessor(connection_.get(), IgnoreNotice, nullptr);
    Command("SET statement_timeout = " + std::to_string(statement_timeout_ms));
    Command("SET DateStyle = ISO");
    Command("SET client_encoding = UTF8");
    // The text files are the record and the next run mirrors again whatever a crash of the
    // server took back, so a commit need not wait for the server's log to reach its disk.
    Command("SET synchronous_commit = off");
    if (access == StoreAccess::kRead) {
        Command("SET default_transaction_read_only = on");
    } else {
        // A collector that dies or hangs inside its transaction would hold its system's
        // lock until the server notices the connection gone; the server ends such a
        // session itself, and a run that waits for the lock gives up as it would on a
        // statement that takes too long.
        Command("SET idle_in_transaction_session_timeout = " +
                std::to_string(kIdleInTransactionMs));
        // A quarter before the statement's own time-out, so that the message says what
        // the run waited for.
        Command("SET lock_timeout = " + std::to_string(statement_timeout_ms / 4 * 3));
    }
}

void PostgresConnection::Begin(const std::string& system) {
    Command("BEGIN");
    // A second writer of the same system waits here rather than interleaving its rows.
    Query("SELECT pg_advisory_xact_lock(" + std::string(kLockClass) + ", hashtext($1))",
          {NameColumn(system)});
}

void PostgresConnection::Rollback() noexcept {
    if (Pq().PQstatus(connection_.get()) == CONNECTION_OK) {
        Pq().PQclear(Pq().PQexec(connection_.get(), "ROLLBACK"));
    }
}

void PostgresConnection::KnowRole(std::string role, std::string schema) {
    role_ = std::move(role);
    schema_ = std::move(schema);
}

std::string PostgresConnection::Show(const std::string& setting) {
    const Result result = Query("SELECT current_setting($1)", {setting});
    return Pq().PQgetvalue(result.get(), 0, 0);
}

void PostgresConnection::Fail(const std::string& what) const {
    const char* message = connection_ ? Pq().PQerrorMessage(connection_.get()) : "out of memory";
    throw StoreError("PostgreSQL database " + name_ + ": " + what + ": " + Said(message));
}

// libpq may quote the connection string back, a password it could not read included.
std::string PostgresConnection::Said(const char* message) const {
    return OneLine(MaskPasswords(message == nullptr ? "" : message, passwords_).c_str());
}

void PostgresConnection::Check(const Result& result, ExecStatusType wanted,
                               const std::string& what) {
    if (!result || Pq().PQresultStatus(result.get()) != wanted) {
        const char* message = result ? Pq().PQresultErrorMessage(result.get())
                                     : Pq().PQerrorMessage(connection_.get());
        const std::string text =
            "PostgreSQL database " + name_ + ": " + what + ": " + Said(message);
        if (LacksPrivilege(result)) {
            privilege_refused_ = true;
            throw StoreError(text + "; " + Grants(), true);
        }
        throw StoreError(text);
    }
}

// What the owner of the tables runs once so that this role does what this run does.
std::string PostgresConnection::Grants() const {
    const std::string to = " IN SCHEMA " + schema_ + " TO " + role_;
    if (access_ == StoreAccess::kRead) {
        return "the owner of the tables lets role " + role_ + " read them with: GRANT USAGE " +
               "ON SCHEMA " + schema_ + " TO " + role_ + "; GRANT SELECT ON ALL TABLES" + to;
    }
    return "the owner of the tables lets role " + role_ + " mirror into them with: GRANT " +
           "USAGE ON SCHEMA " + schema_ + " TO " + role_ +
           "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES" + to +
           "; GRANT USAGE ON ALL SEQUENCES" + to;
}

void PostgresConnection::Command(const std::string& sql, ExecStatusType wanted) {
    const Result result(Pq().PQexec(connection_.get(), sql.c_str()));
    Check(result, wanted, sql.substr(0, sql.find(' ', sql.find(' ') + 1)));
}

Result PostgresConnection::Query(const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& param : params) {
        values.push_back(param.c_str());
    }
    Result result(Pq().PQexecParams(connection_.get(), sql.c_str(), static_cast<int>(values.size()),
                                    nullptr, values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? Pq().PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK) {
        Check(result, PGRES_COMMAND_OK, sql.substr(0, sql.find(' ', sql.find(' ') + 1)));
    }
    return result;
}

void PostgresConnection::PutCopyData(std::string& data) {
    if (!data.empty() &&
        Pq().PQputCopyData(connection_.get(), data.data(), static_cast<int>(data.size())) != 1) {
        Fail("cannot copy");
    }
    data.clear();
}

void PostgresConnection::DrainResults() {
    while (PGresult* extra = Pq().PQgetResult(connection_.get())) {
        Pq().PQclear(extra);
    }
}

void PostgresConnection::EndCopy(std::string& data) {
    PutCopyData(data);
    if (Pq().PQputCopyEnd(connection_.get(), nullptr) != 1) {
        Fail("cannot end the copy");
    }
    Check(Result(Pq().PQgetResult(connection_.get())), PGRES_COMMAND_OK, "copy");
    DrainResults();
}

}  // namespace pelerin
