#include <gtest/gtest.h>

#include "store/PostgresStore.h"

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

}  // namespace
}  // namespace pelerin
