/*
 * Tries to load a missing library and one without PostgreSQL's functions, and checks that the
 * StoreError tells the two apart, then that the normal library gives usable function pointers.
 */
#include "store/LibPq.h"

#include <gtest/gtest.h>

#include <string>

#include "store/StoreError.h"

namespace pelerin {
namespace {

TEST(LibPq, ALibraryThatIsMissingOrIsNotLibPqIsAStoreErrorThatSaysWhich) {
    struct Row {
        const char* name;
        const char* said;
    };
    const Row rows[] = {
        {"libpelerin-missing.so.0", "cannot load PostgreSQL's client library: "},
        {"libc.so.6", "PostgreSQL's client library libc.so.6 lacks PQconnectdbParams"},
    };
    // The C library loads without trouble, so its case gets as far as the function lookup and
    // fails on the first name.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            LoadLibPq(row.name);
            ADD_FAILURE() << "loaded";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find(row.said), std::string::npos) << error.what();
        }
    }
    const LibPq& pq = Pq();
    EXPECT_NE(pq.PQconnectdbParams, nullptr);
    EXPECT_NE(pq.PQgetResult, nullptr);
}

}  // namespace
}  // namespace pelerin
