/*
 * Reads the highest version in pelerin_schema, asks SchemaUpgrade for the steps from there to
 * kSchemaVersion, and runs them through the engine's SchemaSession. The steps share one session
 * and their order matters: the opening statements, the move of lines, the respelling of names,
 * then the closing statements that record the new version. A later schema is refused, and a
 * current one returns before BeforeUpgrade.
 */
#include "store/SchemaUpgrade.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/FaultPoint.h"
#include "store/ColumnText.h"

namespace pelerin {

namespace {

// The rows of the old table move a batch at a time, so the move holds no more at once.
constexpr size_t kMoveBatch = 200000;

// Schema 4 keeps the rows of pelerin_lines in pelerin_readings and pelerin_untimed.
void MoveLines(SchemaSession& session, const SchemaTypes& types,
               const LineMover::AddLines& add_lines) {
    std::map<int64_t, std::string> stations;
    session.ForEachRow("SELECT id, station FROM pelerin_groups",
                       [&](const ResultRow& row) { stations[row.Number(0)] = row.Text(1); });
    // The station names are read in full first, as a row of pelerin_lines carries only its group's
    // number.
    LineMover mover(std::move(stations), add_lines, kMoveBatch);
    // In the order the rows stand in the table, which is the quickest to read.
    session.ForEachRow(
        "SELECT group_id, COALESCE(" + TimeText(types, "time") + ", ''), line FROM pelerin_lines",
        [&](const ResultRow& row) { mover.Take(row.Number(0), row.Text(2), row.Text(1)); });
    mover.Finish();
}

// Each system and directory as this pelerin holds it (SchemaUpgradeSteps::respell_names).
void RespellNames(SchemaSession& session) {
    for (const NameColumnOf& name : kNameColumns) {
        const std::string table = name.table;
        const std::string column = name.column;
        // The values are gathered before any is changed, since a callback of ForEachRow must not
        // write the table being read.
        std::vector<std::string> held;
        session.ForEachRow("SELECT DISTINCT " + column + " FROM " + table,
                           [&](const ResultRow& row) { held.push_back(row.Text(0)); });
        for (const std::string& value : held) {
            const std::string respelled = RespelledName(value);
            // One UPDATE reaches all rows with the value, so DISTINCT is enough above; a name
            // whose spelling stays the same costs no write.
            if (respelled != value) {
                session.Execute(
                    "UPDATE " + table + " SET " + column + " = $1 WHERE " + column + " = $2",
                    respelled, value);
            }
        }
    }
}

}  // namespace

void UpgradeSchema(SchemaSession& session, const SchemaTypes& types,
                   const LineMover::AddLines& add_lines) {
    session.Execute("CREATE TABLE IF NOT EXISTS pelerin_schema (version INTEGER NOT NULL)");
    int found = 0;
    session.ForEachRow("SELECT MAX(version) FROM pelerin_schema",
                       [&](const ResultRow& row) { found = static_cast<int>(row.Number(0)); });
    // RefuseLaterSchema does not return, so no step below touches a later schema.
    if (found > kSchemaVersion) {
        session.RefuseLaterSchema(found);
    }
    const SchemaUpgradeSteps upgrade = SchemaUpgrade(found, types);
    if (upgrade.Empty()) {
        return;
    }
    session.BeforeUpgrade();
    session.Execute(upgrade.before);
    // The move has to come before Finish, whose statements drop pelerin_lines.
    if (upgrade.move_lines) {
        MoveLines(session, types, add_lines);
    }
    if (upgrade.respell_names) {
        RespellNames(session);
    }
    FaultPoint();
    session.Finish(upgrade.after, upgrade.move_lines);
    FaultPoint();
}

std::string LaterSchemaState(int found) {
    return " has schema " + std::to_string(found) + ", this pelerin knows " +
           std::to_string(kSchemaVersion);
}

// Version 0 has a text of its own, as there is no schema to name; 4 gives " has schema 4, older
// than this pelerin's 6".
std::string EarlierSchemaState(int found) {
    if (found == 0) {
        return " holds no tables of pelerin yet";
    }
    return " has schema " + std::to_string(found) + ", older than this pelerin's " +
           std::to_string(kSchemaVersion);
}

}  // namespace pelerin
