/*
 * Decodes the same bytes from a file and from memory and expects equal lines and positions, which
 * shows that refilling the file buffer does not disturb a record. It also checks that a failed
 * read comes out of the sorter as an error.
 */
#include "decode/TransferReader.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "support/TempDir.h"
#include "unit/decode/SortRig.h"

namespace pelerin {
namespace {

TEST(TransferReader, FileDecodesAsMemoryAcrossBufferBoundaries) {
    // Records of every size and stray bytes, so records straddle the buffer's edges.
    std::string bytes;
    for (int i = 0; bytes.size() < 300 * 1024; ++i) {
        // The sequence stays at four digits, since 1000 + i % 9000 runs from 1000 to 9999.
        // Seconds, up to 15 values, a status and up to three stray bytes vary the distance between
        // records.
        std::string record = "K01 " + std::to_string(1000 + i % 9000) + " 14-03 09:30";
        if (i % 2 == 0) {
            record.insert(record.size(), ":05");
        }
        for (int v = 0; v < i % 16; ++v) {
            record += " -" + std::to_string(i % 32768) + "/2/6";
        }
        if (i % 3 == 0) {
            record += " status=00000001";
        }
        bytes += Encode(record);
        bytes.append(static_cast<size_t>(i % 4), '\x55');
    }
    // The data ends in a cut record, so the end of the file is also reached inside one.
    bytes += Encode("K01 0001 14-03 09:30 +1/1/1 cut=4");

    TempDir dir;
    dir.Write("PakData.123", bytes);
    ByteFile file;
    file.OpenRead(dir / "PakData.123");
    TransferReader from_file(file);
    TransferReader from_memory = ReaderOf(bytes);
    const auto file_records = DecodeAllRecords(from_file);
    const auto memory_records = DecodeAllRecords(from_memory);
    ASSERT_EQ(file_records.size(), memory_records.size());
    for (size_t i = 0; i < file_records.size(); ++i) {
        ASSERT_EQ(file_records[i].line, memory_records[i].line) << "record " << i;
        ASSERT_EQ(file_records[i].position, memory_records[i].position) << "record " << i;
    }
    EXPECT_EQ(from_file.Position(), static_cast<int64_t>(bytes.size()));
}

TEST(TransferReader, ReadErrorLeavesTheSorterAsFileError) {
    // A regular file by its type whose first byte can't be read.
    ByteFile unreadable;
    unreadable.OpenRead("/proc/self/mem");
    TransferReader reader(unreadable);
    SortRig rig;
    // The error has to pass through SortFromData. Taken for the end of the data, a failed read
    // would look like an empty transfer.
    EXPECT_THROW(SortFromData(reader, rig.Context()), FileError);
}

}  // namespace
}  // namespace pelerin
