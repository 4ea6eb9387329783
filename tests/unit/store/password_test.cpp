#include <gtest/gtest.h>

#include "store/PostgresStore.h"
#include "store/StoreError.h"

namespace pelerin {
namespace {

TEST(WithoutPassword, NoPasswordOfAConnectionStringReachesAMessage) {
    const struct {
        const char* conninfo;
        const char* shown;
    } cases[] = {
        {"postgresql://pelerin:s3cret@db.example/maaling",
         "postgresql://pelerin:*@db.example/maaling"},
        {"postgres://pelerin@db/maaling?password=s3cret&sslmode=require",
         "postgres://pelerin@db/maaling?password=*&sslmode=require"},
        {"host=db user=pelerin password = 's3 cret' dbname=maaling",
         "host=db user=pelerin password = * dbname=maaling"},
        {"service=maaling", "service=maaling"},
        {"postgresql:///maaling?host=/run/postgresql",
         "postgresql:///maaling?host=/run/postgresql"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conninfo);
        EXPECT_EQ(WithoutPassword(c.conninfo), c.shown);
    }
}

// Every spelling libpq reads a password from, and some it refuses while quoting them back.
// The hosts are folders that hold no server, so no row waits on a network.
TEST(WithoutPassword, EverySpellingOfAPasswordIsMaskedInTheNameAndInLibpqsMessages) {
    const struct {
        const char* legend;
        const char* conninfo;
        const char* shown;
        const char* password;  // as libpq reads it
    } cases[] = {
        {"URL user info with a bad percent escape, refused and quoted by libpq",
         "postgresql://u:S3cret%zz@host/db", "postgresql://u:*@host/db", "S3cret%zz"},
        {"URL user info, percent-encoded", "postgresql://u:S3%63ret@%2Fnonexistent/db",
         "postgresql://u:*@%2Fnonexistent/db", "S3cret"},
        {"URL query password", "postgres://u@%2Fnonexistent/db?password=S3cret&sslmode=disable",
         "postgres://u@%2Fnonexistent/db?password=*&sslmode=disable", "S3cret"},
        {"URL query with a percent-encoded key",
         "postgresql://u@%2Fnonexistent/db?%70assword=S3cret",
         "postgresql://u@%2Fnonexistent/db?%70assword=*", "S3cret"},
        {"URL query with a bad escape in the value",
         "postgresql://u@%2Fnonexistent/db?password=S3cret%g1",
         "postgresql://u@%2Fnonexistent/db?password=*", "S3cret%g1"},
        {"key=value plain", "host=/nonexistent password=S3cret dbname=db",
         "host=/nonexistent password=* dbname=db", "S3cret"},
        {"key=value, spaces around =", "host=/nonexistent password =  S3cret",
         "host=/nonexistent password =  *", "S3cret"},
        {"key=value quoted with an escaped quote", "password='S3\\'cret' host=/nonexistent",
         "password=* host=/nonexistent", "S3'cret"},
        {"key=value unquoted with an escaped blank", "password=S3\\ cret host=/nonexistent",
         "password=* host=/nonexistent", "S3 cret"},
        {"key=value with its quote left open, refused by libpq",
         "host=/nonexistent password='S3cret", "host=/nonexistent password=*", "S3cret"},
        {"the same password as the user name", "host=/nonexistent user=S3cret password=S3cret",
         "host=/nonexistent user=* password=*", "S3cret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(WithoutPassword(c.conninfo), c.shown);
        std::string message;
        try {
            OpenPostgresStore(c.conninfo, 1, 1000);
        } catch (const StoreError& error) {
            message = error.what();
        }
        ASSERT_FALSE(message.empty()) << "a database was reached";
        EXPECT_EQ(message.find(c.password), std::string::npos) << message;
        EXPECT_EQ(message.find("S3"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace pelerin
