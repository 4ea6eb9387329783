/*
 * Decodes deliberately damaged byte streams and checks which records survive, both as lines of
 * text and as reader positions. Most cases go through DecodeAll or DecodeAllRecords, which carry
 * on to the end of the input; Resync is also called directly to see the header it finds and how
 * far it read.
 */
#include "decode/Resync.h"

#include <gtest/gtest.h>

#include "unit/decode/DecodeSupport.h"

namespace pelerin {
namespace {

const std::string kA = "K01 0001 14-03 09:30";
const std::string kB = "K02 0002 14-03 09:31 +5/0/1";
const std::string kLineA = "<K01 0001 14-03 09:30 ";
const std::string kLineB = "<K02 0002 14-03 09:31 +00005 ";

TEST(DecodeRecord, SkipsDamageUpToTheNextAcceptableHeader) {
    struct Row {
        const char* legend;
        std::string script;
        std::vector<std::string> lines;
    };
    // A run of markers counts as one only while the decoder is searching, so those rows start with
    // a stray 00. In the count byte row, 00 FC 00 is followed by kA's own FC: the three bytes FC
    // 00 FC are taken as a header and rejected, kA has lost its marker, and kB is the next record
    // found.
    const Row rows[] = {
        {"empty input", "", {}},
        {"two records back to back", kA + "\n" + kB, {kLineA, kLineB}},
        {"stray bytes before and between",
         "bytes 00 FF 41\n" + kA + "\nbytes 0A 0D\n" + kB,
         {kLineA, kLineB}},
        {"FE FC after a stray byte: one marker, the last", "bytes 00 FE\n" + kA, {kLineA}},
        {"FC FC after a stray byte: one marker", "bytes 00\n" + kA + " double", {kLineA}},
        {"FC FC at a record start loses the record", kA + " double\n" + kB, {kLineB}},
        {"broken length byte", kA + " length=0F\n" + kB, {kLineB}},
        {"broken count byte", kA + " count=10\n" + kB, {kLineB}},
        {"length byte 00", kA + " length=00\n" + kB, {kLineB}},
        {"a rejected header's count byte is not a marker",
         "bytes 00 FC 00\n" + kA + "\n" + kB,
         {kLineB}},
        {"a rejected header skips only its own three bytes", "bytes FC 33 00\n" + kA, {kLineA}},
        {"input ends after a marker", kA + "\nbytes FC", {kLineA}},
        {"input ends inside a header", kA + "\n" + kB + " cut=13", {kLineA}},
        {"input ends inside a header found by the search", kA + "\nbytes 00 FC 0A", {kLineA}},
        {"input ends in a marker run", kA + "\nbytes 00 FC FE", {kLineA}},
        {"input ends inside a body", kA + "\n" + kB + " cut=3", {kLineA}},
        {"no marker at all", "bytes 00 11 21 4B 30 31", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(DecodeAll(Encode(row.script)), row.lines);
    }
}

TEST(DecodeRecord, PositionAdvancesRecordByRecordAndToTheEndOnTruncation) {
    const std::string a = Encode(kA);
    const std::string b = Encode(kB);
    // The five bytes of a third record are too few to yield one, yet the reader still moves past
    // them.
    const std::string bytes = a + b + b.substr(0, 5);
    TransferReader reader = ReaderOf(bytes);
    const auto records = DecodeAllRecords(reader);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].position, static_cast<int64_t>(a.size()));
    EXPECT_EQ(records[1].position, static_cast<int64_t>(a.size() + b.size()));
    EXPECT_EQ(reader.Position(), static_cast<int64_t>(bytes.size()));
}

TEST(Resync, YieldsTheHeaderOfTheLastMarkerOfARun) {
    // One stray byte, three markers, then length byte 11 and count byte 21. The last FE is the
    // header's marker, so the position is 1 + 3 + 2 = 6, the end of the input, and a second call
    // finds nothing.
    const std::string bytes = Hex("00 FC FE FE 11 21");
    TransferReader reader = ReaderOf(bytes);
    RecordHeader header;
    ASSERT_TRUE(Resync(reader, header));
    EXPECT_EQ(header.marker_char, '>');
    EXPECT_EQ(header.body_length, 16);
    EXPECT_FALSE(header.has_seconds);
    EXPECT_EQ(header.value_count, 2);
    EXPECT_TRUE(header.has_status);
    EXPECT_EQ(reader.Position(), 6);
    EXPECT_FALSE(Resync(reader, header));
}

}  // namespace
}  // namespace pelerin
