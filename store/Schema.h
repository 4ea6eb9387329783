// The tables of the station database, the same in both engines but for the names of types.
#pragma once

#include <string>

namespace pelerin {

struct SchemaTypes {
    const char* id;         // a key the engine numbers
    const char* timestamp;  // a date-time without a zone
    const char* real;
};

// The statements that make the schema where it is missing, separated by ";".
std::string SchemaStatements(const SchemaTypes& types);

}  // namespace pelerin
