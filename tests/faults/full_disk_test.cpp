// A disk that fills up during the run: the run ends with the file error, and nothing that was
// on disk before is damaged.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "Scene.h"

namespace pelerin {
namespace {

// Runs the program with too little room to write, once under a limit on the size of a file and
// once on a small tmpfs mounted over the test directory. Each case expects exit code 74, the
// matching error number, and files, system number and directory as if nothing had been begun.
struct DiskCase {
    const char* legend;
    long file_size_limit;  // bytes; 0: a small file system instead
    const char* error;     // the start of the message
};

// The size of everything under `dir`.
long long BytesIn(const std::string& dir) {
    long long total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            total += static_cast<long long>(entry.file_size());
        }
    }
    return total;
}

TEST(FullDisk, TheRunEndsWithTheFileErrorAndDamagesNothing) {
    const Scene scene;
    const DiskCase cases[] = {
        {"a file-size limit below the size of the year archives", 16 * 1024,
         "pelerin: I/O error 27: "},
        {"a file system with room for a little more than it holds", 0, "pelerin: I/O error 28: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        ProcessOptions options = In(dir);
        bool mounted = false;
        if (c.file_size_limit > 0) {
            options.file_size_limit = c.file_size_limit;
        } else {
            // Room for the scene plus 96 KiB, so the copy fits but the run's own writing does not.
            const std::string size =
                "size=" + std::to_string(BytesIn(scene.before.Path()) + 96 * 1024);
            // Mounted before the scene is copied in, since a mount hides what the directory
            // already holds. Mounting needs privileges, so a refusal skips the case and doesn't
            // fail it.
            mounted = ::mount("pelerin-full", dir.Path().c_str(), "tmpfs", 0, size.c_str()) == 0;
            if (!mounted) {
                std::printf(
                    "[ skipped  ] no small file system can be mounted here (%s); the "
                    "file-size limit stands in for it\n",
                    std::strerror(errno));
                continue;
            }
        }
        scene.CopyTo(dir);
        const ProcessResult run = RunProcess({PELERIN_BINARY, "sys", "P"}, options);
        EXPECT_EQ(run.exit_code, 74);
        // Compares only the start of the message: 27 is EFBIG, 28 is ENOSPC.
        EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
        EXPECT_EQ(scene.TornFiles(dir), std::vector<std::string>{});
        EXPECT_EQ(dir.Read("sys.bib"), Scene::System("26123")) << "the number is not used up";
        for (const auto& [name, bytes] : ReadTree(dir.Path())) {
            EXPECT_FALSE(IsTemporary(name)) << name << " left behind";
        }
        if (mounted) {
            ::umount2(dir.Path().c_str(), MNT_DETACH);
        }
    }
}

}  // namespace
}  // namespace pelerin
