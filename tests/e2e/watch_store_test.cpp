// The run history and the stations' health as both engines keep them: what goes in comes back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "store/Database.h"
#include "store_support.h"
#include "support/Postgres.h"

namespace pelerin {
namespace {

// Writes runs and station health through a StationStore and reads them back, for SQLite and, where
// a server can be had, for PostgreSQL. Records are compared as texts: the Text overloads put a
// record's fields in one string, and Texts does so for a whole list. Every write stands between
// Begin and Commit. The loop runs the same steps on each engine, and a last query looks at the
// SQLite file itself, so that file must outlive the loop.
RunRecord RunOf(int64_t started, int status, const std::string& line) {
    RunRecord run;
    run.system = "sys";
    run.data_number = "26123";
    run.started = started;
    run.ended = started + 75;
    run.exit_status = status;
    run.last_line = line;
    run.bytes = 1290;
    run.stations = 2;
    run.lines_new = 80;
    run.lines_repeated = 6;
    run.refused = 1;
    run.remarks = 3;
    run.lines_removed = 33;
    run.lines_given_way = 4;
    return run;
}

// Two runs count as equal when these texts are equal, so a new field of RunRecord goes uncompared
// until it is added here.
std::string Text(const RunRecord& r) {
    return r.system + "|" + r.data_number + "|" + std::to_string(r.started) + "|" +
           std::to_string(r.ended) + "|" + std::to_string(r.exit_status) + "|" + r.last_line + "|" +
           std::to_string(r.bytes) + "|" + std::to_string(r.stations) + "|" +
           std::to_string(r.lines_new) + "|" + std::to_string(r.lines_repeated) + "|" +
           std::to_string(r.refused) + "|" + std::to_string(r.remarks) + "|" +
           std::to_string(r.lines_removed) + "|" + std::to_string(r.lines_given_way) + "|" +
           std::to_string(r.period_seconds);
}

// std::to_string writes a double with six decimals, so a completeness of 0.75 reads "0.750000" and
// a difference beyond the sixth decimal does not show.
std::string Text(const StationHealth& h) {
    return h.station + "|" + h.last_time + "|" + std::to_string(h.age_seconds) + "|" +
           std::to_string(h.spacing_seconds) + "|" + std::to_string(h.completeness) + "|" +
           (h.silent ? "silent" : "") + "|" + FlatValuesText(h.flat_values) + "|" +
           (h.clock_ahead ? "ahead" : "") + "|" + (h.clock_jump ? "jumped" : "");
}

// The settings as the judgment uses them: the columns left out of each station named.
std::string Text(const HealthSettings& s, const std::vector<std::string>& stations) {
    std::string text = std::to_string(s.silent_after) + "|" + std::to_string(s.flat_after) + "|" +
                       std::to_string(s.flat_tolerance) + "|" + std::to_string(s.ahead_margin) +
                       "|" + s.logger_zone;
    // Exemptions are read station by station, so one that belongs to a station outside the list
    // leaves no trace in the text.
    for (const std::string& station : stations) {
        text += "|" + station + ":" + FlatValuesText(FlatExemptColumns(s, station));
    }
    return text;
}

// The Text overloads must stand above this template: they are in an unnamed namespace, where
// argument-dependent lookup from pelerin's types does not find them.
template <typename T>
std::vector<std::string> Texts(const std::vector<T>& items) {
    std::vector<std::string> texts;
    for (const T& item : items) {
        texts.push_back(Text(item));
    }
    return texts;
}

// The time of judgment is fixed here, and the test expects the same string back from Health.
void Save(StationStore& store, const std::vector<StationHealth>& stations,
          const HealthSettings& settings) {
    store.Begin("sys");
    store.SaveHealth("sys", "2026-03-14 12:05:00", stations, settings);
    store.Commit();
}

TEST(WatchStore, RunsAndHealthComeBackAsTheyWentInInBothEngines) {
    TempDir dir;
    PostgresServer server;
    std::vector<std::pair<const char*, DatabaseChoice>> engines = {
        {"SQLite", {DatabaseChoice::Engine::kSqlite, dir / "sys.sqlite"}}};
    // Without a server the test still passes on SQLite alone, and the printed line is the only
    // sign that PostgreSQL was left out.
    if (server.WhyNot().empty()) {
        engines.push_back({"PostgreSQL", {DatabaseChoice::Engine::kPostgres, server.Url()}});
    } else {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
    }
    // 1773486300 is 2026-03-14 11:05:00 UTC, and RunOf ends the run 75 seconds later, at 11:06:15;
    // the query at the end expects both. The failed run starts 3600 seconds after this one, so
    // ordering by the end puts this one first.
    RunRecord first = RunOf(1773486300, 0, "run 26123 done in 2.0 s: …");
    first.period_seconds = 10800;
    const RunRecord failed = RunOf(1773489900, 74,
                                   "the serial device /dev/ttyS0 could not be used; "
                                   "'quoted' \"and\" \\ æøå");
    StationHealth fresh;
    fresh.station = "K01";
    fresh.last_time = "2026-03-14 12:00:00";
    // A negative age is a last line four hours ahead of the judgment, so the sign has to survive
    // the store.
    fresh.age_seconds = -14400;
    fresh.spacing_seconds = 600;
    fresh.completeness = 0.75;
    fresh.flat_values = {2, 5};
    fresh.clock_ahead = true;
    fresh.clock_jump = true;
    StationHealth unknown;
    // The byte C6 followed by K is not valid UTF-8, so the code comes back equal only if the
    // engine's text handling carries it through unchanged.
    unknown.station = "\xC6K2";  // Windows-1252, as the logger sent it
    unknown.last_time = "";
    unknown.silent = true;
    HealthSettings settings;
    settings.silent_after = 3 * 3600;
    settings.flat_after = 86400;
    settings.flat_tolerance = 0.05;
    settings.flat_exempt = {{"K01", 2}, {"K01", 5}, {"\xC6K2", 0}, {"K09", 1}};
    settings.ahead_margin = 1800;
    settings.logger_zone = "Etc/GMT-1";
    // What the judgment reads of them: the stations judged keep theirs.
    const std::vector<std::string> codes = {"K01", "\xC6K2", "K09"};
    HealthSettings kept = settings;
    // This drops the exemption of K09, which is not among the stations saved below. It must stay
    // the last entry of flat_exempt, or another station's exemption would be dropped instead.
    kept.flat_exempt.pop_back();
    for (const auto& [legend, choice] : engines) {
        SCOPED_TRACE(legend);
        const std::unique_ptr<StationStore> store = OpenDatabase(choice, "sys");
        for (const RunRecord& run : {first, failed}) {
            store->Begin("sys");
            store->AddRun(run);
            store->Commit();
        }
        // The newest run comes first, and the limit of 1 below keeps the failed one. That run is
        // later both in time and in order of adding, so these checks do not tell the two orders
        // apart.
        EXPECT_EQ(Texts(store->Runs("sys", 10)), Texts(std::vector<RunRecord>{failed, first}));
        EXPECT_EQ(Texts(store->Runs("sys", 1)), Texts(std::vector<RunRecord>{failed}));
        EXPECT_TRUE(store->Runs("other", 10).empty());

        Save(*store, {fresh, unknown}, settings);
        std::string judged;
        std::optional<HealthSettings> judged_by;
        EXPECT_EQ(Texts(store->Health("sys", &judged, &judged_by)),
                  Texts(std::vector<StationHealth>{fresh, unknown}));
        EXPECT_EQ(judged, "2026-03-14 12:05:00");
        // An empty optional ends the test here, before the next line reads through it.
        ASSERT_TRUE(judged_by);
        EXPECT_EQ(Text(*judged_by, codes), Text(kept, codes));
        // The next run's figures take the place of these.
        Save(*store, {unknown}, HealthSettings{});
        // The time of judgment is optional for the caller. judged_by still holds the first
        // settings, so finding the defaults in it below proves that this call replaced them.
        EXPECT_EQ(Texts(store->Health("sys", nullptr, &judged_by)),
                  Texts(std::vector<StationHealth>{unknown}));
        ASSERT_TRUE(judged_by);
        EXPECT_EQ(Text(*judged_by, codes), Text(HealthSettings{}, codes));
    }
    // The view gives the run's times as date-times, in UTC.
    EXPECT_EQ(SqliteValue(dir / "sys.sqlite",
                          "SELECT started || ' ' || ended FROM runs ORDER BY "
                          "ended LIMIT 1"),
              "2026-03-14 11:05:00 2026-03-14 11:06:15");
}

}  // namespace
}  // namespace pelerin
