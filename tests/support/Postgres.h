// A PostgreSQL server of a test's own: a new cluster in a temporary directory, run as an
// unprivileged user and reached through a socket in that directory only.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace pelerin {

class PostgresServer {
  public:
    PostgresServer() {
        bin_ = FindServerBinaries();
        if (bin_.empty()) {
            why_not_ = "no PostgreSQL server is installed (Debian: postgresql)";
            return;
        }
        // The server refuses to run as root; its files belong to the user it runs as.
        ::chmod(dir_.Path().c_str(), 0777);
        const ProcessResult init =
            Run({bin_ + "/initdb", "-D", dir_ / "data", "-A", "trust", "-N", "-U", "pelerin"});
        if (init.exit_code != 0) {
            why_not_ = "initdb failed: " + init.err;
            return;
        }
        if (!Start()) {
            why_not_ = "the server did not start: " + dir_.Read("log");
        }
    }
    ~PostgresServer() {
        if (why_not_.empty()) {
            Stop();
        }
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Empty when the server runs; otherwise why it does not, for the test's skip message.
    const std::string& WhyNot() const { return why_not_; }

    // A libpq connection string for database `name` (made by CreateDatabase), as `user`
    // (pelerin: the superuser).
    std::string Url(const std::string& name = "postgres",
                    const std::string& user = "pelerin") const {
        return "postgresql:///" + name + "?host=" + dir_.Path() + "&port=5432&user=" + user;
    }

    bool Start() {
        return Run({bin_ + "/pg_ctl", "-D", dir_ / "data", "-l", dir_ / "log", "-w", "-t", "60",
                    "-o", "-k " + dir_.Path() + " -c listen_addresses= -F -p 5432", "start"})
                   .exit_code == 0;
    }
    bool Stop() {
        return Run({bin_ + "/pg_ctl", "-D", dir_ / "data", "-w", "-t", "60", "-m", "fast", "stop"})
                   .exit_code == 0;
    }

    // Runs a statement with psql; its output in `out`.
    ProcessResult Sql(const std::string& statement,
                      const std::string& database = "postgres") const {
        return Run({bin_ + "/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d",
                    Url(database), "-c", statement});
    }

    // Runs the statements of a file with psql, stopping at the first error. The file is
    // copied where the server's user can read it.
    ProcessResult SqlFile(const std::string& path, const std::string& database = "postgres") const {
        const std::string copy = dir_ / "statements.sql";
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        return Run(
            {bin_ + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", Url(database), "-f", copy});
    }

  private:
    static std::string FindServerBinaries() {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
            if (std::filesystem::exists(entry.path() / "bin/pg_ctl") &&
                std::filesystem::exists(entry.path() / "bin/initdb")) {
                found.push_back(entry.path() / "bin");
            }
        }
        if (found.empty()) {
            return "";
        }
        std::sort(found.begin(), found.end());
        return found.back().string();
    }

    ProcessResult Run(const std::vector<std::string>& argv) const {
        ProcessOptions options;
        options.cwd = dir_.Path();
        options.as_nobody = true;
        options.timeout_seconds = 120;
        return RunProcess(argv, options);
    }

    TempDir dir_;
    std::string bin_;
    std::string why_not_;
};

}  // namespace pelerin
