// How a database of an earlier schema is brought to this one, written once for both engines:
// each engine runs the statements and reads the rows that the upgrade asks for.
#pragma once

#include <functional>
#include <string>

#include "store/LineMover.h"
#include "store/ResultRow.h"
#include "store/Schema.h"

namespace pelerin {

// What the upgrade asks of an engine's connection, in the transaction in which it reads the
// version.
class SchemaSession {
  public:
    virtual ~SchemaSession() = default;
    // Statements without parameters.
    virtual void Execute(const std::string& statements) = 0;
    // One statement with parameters $1 and $2.
    virtual void Execute(const std::string& statement, const std::string& first,
                         const std::string& second) = 0;
    // Each row of `select`; `take` writes none of the tables that it reads.
    virtual void ForEachRow(const std::string& select,
                            const std::function<void(const ResultRow& row)>& take) = 0;
    [[noreturn]] virtual void RefuseLaterSchema(int found) = 0;
    // Before the statements of an upgrade, once the upgrade is known to be needed.
    virtual void BeforeUpgrade() {}
    // SchemaUpgradeSteps::after, which drops pelerin_lines when `drops_lines`.
    virtual void Finish(const std::string& after, bool /*drops_lines*/) { Execute(after); }
};

// Makes pelerin_schema when it is missing and upgrades the database to kSchemaVersion;
// `add_lines` writes the moved rows as the mirror does.
void UpgradeSchema(SchemaSession& session, const SchemaTypes& types,
                   const LineMover::AddLines& add_lines);

// Texts that follow the database's name in a message: a later schema than this pelerin's,
// and one that is missing or older.
std::string LaterSchemaState(int found);
std::string EarlierSchemaState(int found);

}  // namespace pelerin
