// Platform layouts, data definitions, their programs and runs of the
// programs over resource data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_codec.h"
#include "tools/lib/conversion_interpreter.h"
#include "tools/lib/conversion_program.h"
#include "tools/lib/double_formats.h"
#include "tools/lib/platform_layouts.h"
#include "tools/lib/resource/resource_conversion.h"

using namespace tools;

namespace {

using Bytes = std::vector<unsigned char>;

// gtest's ASSERT macros return from the enclosing function without a value, so a helper that
// returns a program has to use EXPECT. A failed compile is reported, but the program is still
// handed back and the calling test goes on with it.
ConversionProgram compiled(std::initializer_list<DefinitionEntry> entries)
{
    ConversionProgram program;
    EXPECT_EQ(compileDefinition(program, encodeDefinition(std::vector<DefinitionEntry>(entries))), CONVERT_OK);
    return program;
}

// The five numbers of a ConversionOperation, in the order the expected lists spell them out. opsOf
// copies each operation into one, so that a whole program can be compared with a brace list in a
// single EXPECT_EQ.
struct Op {
    std::int32_t code, size, alignment, count, bodyLength;
};

std::vector<Op> opsOf(const ConversionProgram& program)
{
    std::vector<Op> ops;
    for (const ConversionOperation& op : program.operations)
        ops.push_back({op.code, op.size, op.alignment, op.count, op.bodyLength});
    return ops;
}

bool operator==(const Op& a, const Op& b)
{
    return a.code == b.code && a.size == b.size && a.alignment == b.alignment && a.count == b.count &&
           a.bodyLength == b.bodyLength;
}
// gtest finds this by argument-dependent lookup and uses it to print operations when a comparison
// fails. Without it a mismatch would show only raw bytes.
void PrintTo(const Op& op, std::ostream* os)
{
    *os << "{" << op.code << "," << op.size << "," << op.alignment << "," << op.count << "," << op.bodyLength << "}";
}

// Runs the program; the result is the output bytes (resultSize of them) or
// the error code in result.
struct RunResult {
    std::int32_t result;
    Bytes out;
};

// With convert false the run gets a null destination of capacity 0, which shows that a size pass
// needs no buffer. On an error the byte vector comes back empty, so a test has to check result
// before it reads anything into out.
RunResult run(const ConversionProgram& program, std::int32_t direction, const Bytes& in, bool convert = true)
{
    ConversionRun r;
    r.direction = direction;
    r.source = in.data();
    r.sourceSize = in.size();
    // The largest output a test here can convert is 64 bytes. The buffer starts as zeros, so
    // alignment gaps are expected as zeros in the results.
    Bytes out(64, 0);
    r.destination = convert ? out.data() : nullptr;
    r.destinationCapacity = convert ? out.size() : 0;
    r.convert = convert;
    std::int32_t result = runConversion(r, &program);
    // A size pass gives only the size: the bytes are left as zeros.
    out.resize(result == CONVERT_OK ? r.resultSize : 0);
    return {result, out};
}

// Definitions go through two stages here: adaptDefinition fills in the platform's alignments and
// formats, then the adapted bytes are compiled. This is why callers may leave both as 0 in their
// entries. The platform must be one platformLayout knows, since its result is dereferenced without
// a check.
ConversionProgram forLayout(std::initializer_list<DefinitionEntry> entries, std::int32_t platform)
{
    Bytes adapted;
    EXPECT_EQ(
        adaptDefinition(adapted, encodeDefinition(std::vector<DefinitionEntry>(entries)), *platformLayout(platform)),
        CONVERT_OK);
    ConversionProgram program;
    EXPECT_EQ(compileDefinition(program, adapted), CONVERT_OK);
    return program;
}

constexpr std::int32_t SPARC = 4;
constexpr std::int32_t VAX = 5;
constexpr std::int32_t PC = 1;

}  // namespace

TEST(PlatformTable, NamesAndIds)
{
    // Matching depends on case and on the exact form: "pcData" is 1 but "PC" falls to 10, and
    // "clipperEv" is 20 while "clipperEvData" falls to 10. The same 10, whose name is "winNT",
    // answers an empty or null name.
    struct Case {
        const char* name;
        std::int32_t id;
    } cases[] = {{"pcData", 1},         {"PC", 10},     {"sparc", 4},          {"vaxData", 5},
                 {"clipperEv", 20},     {"native", 10}, {"macMWERKSData", 19}, {"LinuxX86", 18},
                 {"clipperEvData", 10}, {"", 10}};
    for (const Case& c : cases) EXPECT_EQ(platformIdByName(c.name), c.id) << c.name;
    EXPECT_EQ(platformIdByName(nullptr), 10);

    EXPECT_STREQ(platformName(1), "pc");
    EXPECT_STREQ(platformName(10), "winNT");
    EXPECT_STREQ(platformName(21), "clipperX");
    EXPECT_STREQ(platformName(8), "not recognized");

    // An id without a layout gives null, while id 10 gives the same values as nativeLayout().
    // Callers that take ids from data have to test the pointer first.
    EXPECT_EQ(platformLayout(8), nullptr);
    EXPECT_EQ(*platformLayout(10), nativeLayout());
    EXPECT_EQ(platformLayout(3)->words, (std::array<std::int32_t, 9>{1, 2, 2, 2, 2, 2, 1, 2, 1}));
    EXPECT_EQ(platformLayout(VAX)->words, (std::array<std::int32_t, 9>{1, 1, 1, 1, 1, 1, 0, 0, 2}));
    EXPECT_EQ(platformLayout(9)->words, (std::array<std::int32_t, 9>{1, 2, 4, 4, 4, 4, 1, 2, 1}));
}

// An item entry reads {kind, alignment, format, extra}. In a group, kind 5, the third number is
// the repeat count and the fourth the number of entries in its body; a count of 0 means that the
// count comes from the data. Neighbouring items become one operation only when this can't change
// the meaning. After a group's last item, for instance, a merged long would be repeated with the
// body, giving two longs per round instead of one long after all the rounds.
TEST(CompileDefinition, MergesAndGroups)
{
    struct Case {
        const char* what;
        std::vector<DefinitionEntry> entries;
        std::vector<Op> ops;
        // Expected to be 1 when the alignments equal the item sizes. A long aligned to 2 makes it
        // 0, and so does a structure whose end is aligned to 2 while its start is aligned to 4.
        std::int32_t allNatural;
    } cases[] = {
        {"natural longs merge", {{3, 4, 0, 0}, {3, 4, 0, 0}, {3, 4, 0, 0}}, {{5, 4, 4, 3, 0}}, 1},
        {"never-merge flag stands on its own",
         {{3, 4, 0, 0}, {3, 4, 0, 1}, {3, 4, 0, 0}},
         {{5, 4, 4, 1, 0}, {5, 4, 4, 1, 0}, {5, 4, 4, 1, 0}},
         1},
        {"a long aligned to 2 merges with no neighbour",
         {{3, 4, 0, 0}, {3, 2, 0, 0}, {3, 4, 0, 0}},
         {{5, 4, 4, 1, 0}, {5, 4, 2, 1, 0}, {5, 4, 4, 1, 0}},
         0},
        {"group of one item is the item repeated", {{5, 0, 3, 1}, {2, 2, 1, 0}}, {{3, 2, 2, 3, 0}}, 1},
        {"group with a body",
         {{3, 4, 0, 0}, {5, 0, 0, 2}, {1, 1, 0, 0}, {2, 2, 0, 0}},
         {{5, 4, 4, 1, 0}, {19, 0, 0, 0, 2}, {1, 1, 1, 1, 0}, {2, 2, 2, 1, 0}},
         1},
        {"nothing merges into a group's last item",
         {{5, 0, 2, 2}, {1, 1, 0, 0}, {3, 4, 0, 0}, {3, 4, 0, 0}},
         {{19, 0, 0, 2, 2}, {1, 1, 1, 1, 0}, {5, 4, 4, 1, 0}, {5, 4, 4, 1, 0}},
         1},
        {"nothing merges into a count from the data",
         {{3, 4, 0, 0}, {5, 0, 0, 1}, {3, 4, 0, 0}, {3, 4, 0, 0}},
         {{5, 4, 4, 1, 0}, {5, 4, 4, 0, 0}, {5, 4, 4, 1, 0}},
         1},
        {"real kind gives the size", {{4, 4, 1, 2 | (3 << 2)}}, {{13, 4, 4, 1, 0}}, 1},
        {"structure around a char",
         {{7, 4, 0, 3}, {1, 1, 0, 0}, {8, 2, 0, 3}},
         {{21, 4, 4, 0, 0}, {1, 1, 1, 1, 0}, {22, 4, 2, 0, 0}},
         0},
        {"unknown kinds and formats are passed over", {{9, 1, 0, 0}, {2, 2, 7, 0}, {1, 1, 0, 0}}, {{1, 1, 1, 1, 0}}, 1},
    };
    for (const Case& c : cases) {
        ConversionProgram program;
        ASSERT_EQ(compileDefinition(program, encodeDefinition(c.entries)), CONVERT_OK) << c.what;
        EXPECT_EQ(opsOf(program), c.ops) << c.what;
        EXPECT_EQ(program.allNatural, c.allNatural) << c.what;
        // A program counts as 32 bytes plus 20 for each operation, so three merged longs take 52
        // bytes where three separate ones would take 92.
        EXPECT_EQ(program.byteSize(), 32 + 20 * c.ops.size()) << c.what;
    }
}

TEST(CompileDefinition, HeadStatistics)
{
    // The second entry is a double of 8 bytes aligned to 4. It sets hasDouble, the largest size 8
    // and the largest alignment 4, and clears allNatural because 4 is less than 8. The group with
    // count 0 sets countFromData.
    ConversionProgram program = compiled({{1, 1, 0, 0}, {4, 4, 1, 0}, {5, 0, 0, 2}, {2, 2, 0, 0}, {1, 1, 0, 0}});
    EXPECT_EQ(program.magic, typeCode("cvop"));
    EXPECT_EQ(program.hasDouble, 1);
    EXPECT_EQ(program.largestSize, 8);
    EXPECT_EQ(program.largestAlignment, 4);
    EXPECT_EQ(program.allNatural, 0);
    EXPECT_EQ(program.countFromData, 1);

    ConversionProgram plain = compiled({{1, 1, 0, 0}});
    EXPECT_EQ(plain.hasDouble, 0);
    EXPECT_EQ(plain.largestSize, 1);
    EXPECT_EQ(plain.largestAlignment, 1);
    EXPECT_EQ(plain.countFromData, 0);
}

TEST(CompileDefinition, RefusesDamagedDefinitions)
{
    // A stored definition is a four-byte count followed by 16 bytes per entry. The refused forms
    // are a count of zero, a last entry one byte short, a count whose top byte makes it negative,
    // and two bytes that can't even hold the count.
    ConversionProgram program;
    Bytes none = encodeDefinition({});
    EXPECT_EQ(compileDefinition(program, none), CONVERT_BAD_DEFINITION);
    Bytes cut = encodeDefinition(std::vector<DefinitionEntry>{{1, 1, 0, 0}, {1, 1, 0, 0}});
    cut.pop_back();
    EXPECT_EQ(compileDefinition(program, cut), CONVERT_BAD_DEFINITION);
    Bytes negative = encodeDefinition(std::vector<DefinitionEntry>{{1, 1, 0, 0}});
    negative[3] = 0x80;
    EXPECT_EQ(compileDefinition(program, negative), CONVERT_BAD_DEFINITION);
    EXPECT_EQ(compileDefinition(program, Bytes{1, 0}), CONVERT_BAD_DEFINITION);

    // Groups nested beyond the program stack.
    std::vector<DefinitionEntry> deep(300, DefinitionEntry{5, 0, 1, 2});
    deep.push_back({1, 1, 0, 0});
    EXPECT_EQ(compileDefinition(program, encodeDefinition(deep)), CONVERT_NO_MEMORY);

    // compileConverter fills only an empty slot. A null slot pointer gives the same code as a slot
    // in use, and it does so before the definition matters: the deep one would otherwise end in
    // CONVERT_NO_MEMORY. The second call with the filled slot is refused, so a caller has to empty
    // it before compiling again.
    ConversionProgramPtr slot;
    std::int32_t natural = -1;
    std::uint32_t size = 0;
    EXPECT_EQ(compileConverter(&natural, &size, nullptr, encodeDefinition(deep)), CONVERT_SLOT_IN_USE);
    ASSERT_EQ(compileConverter(&natural, &size, &slot, builtinDefinition(TYPE_DATA_DEFINITION)), CONVERT_OK);
    EXPECT_EQ(natural, 0);
    EXPECT_EQ(size, 32u + 20 * 6);
    EXPECT_EQ(compileConverter(&natural, &size, &slot, builtinDefinition(TYPE_DATA_DEFINITION)), CONVERT_SLOT_IN_USE);
}

TEST(BuiltinDefinitions, StoredFormsAndPrograms)
{
    // The sizes follow from the stored form: 4 + 6 * 16 = 100 and 4 + 9 * 16 = 148.
    EXPECT_EQ(builtinDefinition(TYPE_DATA_DEFINITION).size(), 100u);
    EXPECT_EQ(builtinDefinition(TYPE_ALIAS).size(), 148u);
    EXPECT_TRUE(builtinDefinition(typeCode("TEST")).empty());

    // This program describes definitions themselves: a long count, then that many groups of four
    // longs. The longs are aligned to 1 because the stored form is packed, and they stay separate
    // operations although they are neighbours.
    ASSERT_NE(dDefConverter(), nullptr);
    EXPECT_EQ(
        opsOf(*dDefConverter()),
        (std::vector<Op>{
            {5, 4, 1, 1, 0}, {19, 0, 0, 0, 4}, {5, 4, 1, 1, 0}, {5, 4, 1, 1, 0}, {5, 4, 1, 1, 0}, {5, 4, 1, 1, 0}}));

    // Nine entries become seven operations, because each of the two one-item groups folds into its
    // item. Those items show up with count 0, which marks a count read from the data.
    ConversionProgram alias;
    ASSERT_EQ(compileDefinition(alias, builtinDefinition(TYPE_ALIAS)), CONVERT_OK);
    EXPECT_EQ(opsOf(alias), (std::vector<Op>{{5, 4, 1, 1, 0},
                                             {5, 4, 1, 1, 0},
                                             {19, 0, 0, 0, 4},
                                             {5, 4, 1, 1, 0},
                                             {5, 4, 1, 0, 0},
                                             {5, 4, 1, 1, 0},
                                             {1, 1, 1, 0, 0}}));
}

TEST(AdaptDefinition, TakesAlignmentAndFormatFromTheLayout)
{
    Bytes adapted;
    // The builtin entries are packed, and adapting replaces that alignment by the platform's 4 and
    // the format by 2. The extra numbers 14, 15 and 1 pass through unchanged, and so does the
    // group entry.
    ASSERT_EQ(adaptDefinition(adapted, builtinDefinition(TYPE_DATA_DEFINITION), *platformLayout(SPARC)), CONVERT_OK);
    std::vector<DefinitionEntry> entries;
    ASSERT_EQ(decodeDefinition(entries, adapted), CONVERT_OK);
    EXPECT_EQ(entries, (std::vector<DefinitionEntry>{
                           {3, 4, 2, 14}, {5, 0, 0, 4}, {3, 4, 2, 15}, {3, 4, 2, 1}, {3, 4, 2, 1}, {3, 4, 2, 1}}));
    ConversionProgram program;
    ASSERT_EQ(compileDefinition(program, adapted), CONVERT_OK);
    for (const ConversionOperation& op : program.operations)
        if (op.code != OP_GROUP) {
            EXPECT_EQ(op.code, OP_REVERSE4);
        }

    // Structures align by the kind in extra; a char keeps format 0.
    ASSERT_EQ(adaptDefinition(adapted,
                              encodeDefinition(std::vector<DefinitionEntry>{
                                  {7, 9, 9, 4}, {1, 9, 9, 0}, {2, 9, 9, 2 | (4 << 2)}, {8, 9, 9, 2}, {5, 9, 9, 9}}),
                              *platformLayout(3)),
              CONVERT_OK);
    ASSERT_EQ(decodeDefinition(entries, adapted), CONVERT_OK);
    // The nines stand for values that must be either replaced or left alone. Both structure
    // entries get alignment 2 but keep their 9 as format, the short gets alignment 2 and format 1,
    // and the group entry keeps all of its numbers.
    EXPECT_EQ(entries, (std::vector<DefinitionEntry>{
                           {7, 2, 9, 4}, {1, 1, 0, 0}, {2, 2, 1, 2 | (4 << 2)}, {8, 2, 9, 2}, {5, 9, 9, 9}}));
    EXPECT_EQ(adaptDefinition(adapted, Bytes{5, 0, 0, 0}, nativeLayout()), CONVERT_BAD_DEFINITION);
}

// Four bytes of long and two of short make six, rounded up to 8 because the record aligns to its
// long. The padding counts in both directions, and the size pass must arrive at the same 8 as the
// conversion.
TEST(RunConversion, RecordToSparcAndBack)
{
    ConversionProgram program = forLayout({{3, 0, 0, 0}, {2, 0, 0, 0}}, SPARC);
    Bytes native = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0};
    RunResult out = run(program, TO_FILE, native);
    ASSERT_EQ(out.result, CONVERT_OK);
    EXPECT_EQ(out.out, (Bytes{0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0, 0}));
    EXPECT_EQ(run(program, TO_FILE, native, false).out.size(), 8u);

    RunResult back = run(program, FROM_FILE, out.out);
    ASSERT_EQ(back.result, CONVERT_OK);
    EXPECT_EQ(back.out, native);
    EXPECT_EQ(run(program, FROM_FILE, out.out, false).out.size(), 8u);
}

// Each case is a single item, so its output shows the byte order of one format alone. For a long,
// formats 1 and 3 swap the halves, 2 and 6 reverse all four bytes, and 5 and 7 swap the bytes
// within each half.
TEST(RunConversion, EachTransformation)
{
    const Bytes in = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        std::int32_t kind, format;
        Bytes out;
    } cases[] = {
        {2, 0, {1, 2}},
        {2, 1, {2, 1}},
        {2, 2, {2, 1}},
        {3, 0, {1, 2, 3, 4}},
        {3, 1, {3, 4, 1, 2}},
        {3, 2, {4, 3, 2, 1}},
        {3, 3, {3, 4, 1, 2}},
        {3, 5, {2, 1, 4, 3}},
        {3, 6, {4, 3, 2, 1}},
        {3, 7, {2, 1, 4, 3}},
        {4, 0, in},
        {4, 1, {8, 7, 6, 5, 4, 3, 2, 1}},
        {4, 6, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ConversionProgram program = compiled({{c.kind, 1, c.format, 0}});
        // Source and result of a single item have the same length, so the input is cut to the
        // expected size: two bytes for a short, four for a long, eight for a double.
        Bytes source(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(c.out.size()));
        RunResult out = run(program, FROM_FILE, source);
        ASSERT_EQ(out.result, CONVERT_OK) << c.kind << "/" << c.format;
        EXPECT_EQ(out.out, c.out) << c.kind << "/" << c.format;
    }
}

TEST(RunConversion, InPlaceAsBetweenTwoBuffers)
{
    ConversionProgram program = compiled({{3, 4, 5, 0}, {2, 2, 1, 0}});
    // Converting in place needs each item at the same offset in the file and in memory, and
    // natural alignment gives that. The test depends on it, so it is asserted before the run.
    ASSERT_EQ(program.allNatural, 1);
    Bytes data = {0, 1, 2, 3, 4, 5, 0, 0};
    ConversionRun r;
    r.source = r.destination = data.data();
    r.sourceSize = r.destinationCapacity = data.size();
    r.convert = true;
    ASSERT_EQ(runConversion(r, &program), CONVERT_OK);
    EXPECT_EQ(data, (Bytes{1, 0, 3, 2, 5, 4, 0, 0}));
    EXPECT_EQ(r.resultSize, 8u);

    // Here r still has source and destination on the same buffer. A long aligned to 1 may lie
    // elsewhere in the file than in memory, so the run is refused instead of overwriting bytes it
    // has yet to read.
    ConversionProgram packed = compiled({{3, 1, 5, 0}});
    EXPECT_EQ(runConversion(r, &packed), CONVERT_NOT_ALIGNED);
}

TEST(RunConversion, CountsFromTheData)
{
    // A long count, then a group of shorts.
    ConversionProgram program = compiled({{3, 4, 0, 0}, {5, 0, 0, 2}, {2, 2, 1, 0}, {1, 1, 0, 0}});
    // A count of zero skips the group's whole body, so the result is just the count itself.
    Bytes none = {0, 0, 0, 0};
    RunResult skipped = run(program, FROM_FILE, none);
    ASSERT_EQ(skipped.result, CONVERT_OK);
    EXPECT_EQ(skipped.out, none);

    // Each round is a short and a char, three bytes, and the next round starts on an even offset:
    // 4 to 6, a gap at 7, then 8 to 10. The source may end at 11 bytes without its last padding,
    // while the result is rounded up to 12.
    Bytes two = {2, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0, 0xB1, 0xB2, 0xB3};
    RunResult out = run(program, FROM_FILE, two);
    ASSERT_EQ(out.result, CONVERT_OK);
    EXPECT_EQ(out.out, (Bytes{2, 0, 0, 0, 0xA2, 0xA1, 0xA3, 0, 0xB2, 0xB1, 0xB3, 0}));

    // After a double there is no count.
    EXPECT_EQ(run(compiled({{4, 8, 0, 0}, {5, 0, 0, 2}, {1, 1, 0, 0}, {1, 1, 0, 0}}), FROM_FILE, Bytes(16, 1)).result,
              CONVERT_BAD_DATA_COUNT);
    // A negative count for items.
    EXPECT_EQ(run(compiled({{2, 2, 0, 0}, {5, 0, 0, 1}, {1, 1, 0, 0}}), FROM_FILE, Bytes{0xFF, 0xFF, 1}).result,
              CONVERT_BAD_DATA_COUNT);
}

TEST(RunConversion, SizePassReadsCountsAsStored)
{
    // A big-endian count of shorts, sized from the file without converting.
    ConversionProgram program = forLayout({{3, 0, 0, 0}, {5, 0, 0, 1}, {2, 0, 0, 0}}, SPARC);
    // The count is 3 in big-endian order. Taken as a native long it would be 50331648, so the size
    // pass has to decode it although it writes nothing. The size is 4 + 3 * 2 = 10, rounded up to
    // 12.
    Bytes file = {0, 0, 0, 3, 0, 1, 0, 2, 0, 3};
    RunResult sized = run(program, FROM_FILE, file, false);
    ASSERT_EQ(sized.result, CONVERT_OK);
    EXPECT_EQ(sized.out.size(), 12u);
    RunResult out = run(program, FROM_FILE, file);
    ASSERT_EQ(out.result, CONVERT_OK);
    EXPECT_EQ(out.out, (Bytes{3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0}));
    // Halves swapped and bytes swapped in halves decode alike.
    for (std::int32_t format : {1, 5}) {
        ConversionProgram other = compiled({{3, 4, format, 0}, {5, 0, 0, 1}, {1, 1, 0, 0}});
        // Both byte strings stand for the count 2: swapping the halves of 0,0,2,0 gives 2,0,0,0,
        // and swapping the bytes within the halves of 0,2,0,0 gives the same. Four bytes and two
        // chars make 6, rounded up to 8.
        Bytes stored = format == 1 ? Bytes{0, 0, 2, 0, 9, 9} : Bytes{0, 2, 0, 0, 9, 9};
        RunResult r = run(other, FROM_FILE, stored, false);
        ASSERT_EQ(r.result, CONVERT_OK) << format;
        EXPECT_EQ(r.out.size(), 8u) << format;
    }
}

TEST(RunConversion, StructuresArePadded)
{
    // struct { char; long; } packed in the file, natural in memory, twice.
    ConversionProgram program = compiled({{5, 0, 2, 4}, {7, 1, 0, 3}, {1, 1, 0, 0}, {3, 1, 0, 0}, {8, 1, 0, 3}});
    // One structure takes 1 + 4 = 5 bytes in the file but 8 in memory, where three bytes of
    // padding put the long on a multiple of 4. Going back to the file drops that padding again.
    Bytes file = {0xC1, 1, 2, 3, 4, 0xC2, 5, 6, 7, 8};
    RunResult out = run(program, FROM_FILE, file);
    ASSERT_EQ(out.result, CONVERT_OK);
    EXPECT_EQ(out.out, (Bytes{0xC1, 0, 0, 0, 1, 2, 3, 4, 0xC2, 0, 0, 0, 5, 6, 7, 8}));
    RunResult back = run(program, TO_FILE, out.out);
    ASSERT_EQ(back.result, CONVERT_OK);
    EXPECT_EQ(back.out, file);

    // Structure nesting is checked by the run and not by the compiler. An end without a start
    // compiles and fails only when it is executed, and so do 201 starts, which exceed the depth a
    // run can hold.
    EXPECT_EQ(run(compiled({{1, 1, 0, 0}, {8, 1, 0, 1}}), FROM_FILE, Bytes{1}).result, CONVERT_UNMATCHED_END);
    std::vector<DefinitionEntry> opened(201, DefinitionEntry{7, 1, 0, 1});
    ConversionProgram deep;
    ASSERT_EQ(compileDefinition(deep, encodeDefinition(opened)), CONVERT_OK);
    EXPECT_EQ(run(deep, FROM_FILE, Bytes{0}).result, CONVERT_NO_MEMORY);
}

TEST(RunConversion, RefusesWhatItCannotDo)
{
    ConversionProgram longs = compiled({{3, 4, 0, 0}, {3, 4, 0, 0}});
    EXPECT_EQ(run(longs, FROM_FILE, Bytes{1, 2, 3, 4, 5}).result, CONVERT_SHORT_DATA);
    EXPECT_EQ(run(longs, FROM_FILE, Bytes{1, 2, 3, 4, 5}, false).result, CONVERT_SHORT_DATA);
    // Too little source is reported by direction: from the file it is CONVERT_SHORT_DATA, to the
    // file CONVERT_SHORT_BUFFER. The latter also stands for a destination that is too small, as
    // with the 7 bytes for two longs below.
    EXPECT_EQ(run(longs, TO_FILE, Bytes{1, 2, 3}).result, CONVERT_SHORT_BUFFER);

    Bytes in(8, 7), small(7, 0);
    ConversionRun r;
    r.source = in.data();
    r.sourceSize = in.size();
    r.destination = small.data();
    r.destinationCapacity = small.size();
    r.convert = true;
    EXPECT_EQ(runConversion(r, &longs), CONVERT_SHORT_BUFFER);
    r.destination = nullptr;
    EXPECT_EQ(runConversion(r, &longs), CONVERT_NO_BUFFER);

    // The destination is still null from the step before, so these calls also show the order of
    // the checks: a null program or a wrong magic is reported ahead of the missing buffer.
    EXPECT_EQ(runConversion(r, nullptr), CONVERT_NO_PROGRAM);
    ConversionProgram forged = longs;
    forged.magic = 0;
    EXPECT_EQ(runConversion(r, &forged), CONVERT_NO_PROGRAM);
    // An entry of kind 6 compiles without an error and only marks the program. isNotConvertible
    // lets a caller find out beforehand; a run just fails.
    ConversionProgram marked = compiled({{6, 1, 0, 0}, {1, 1, 0, 0}});
    EXPECT_TRUE(isNotConvertible(marked));
    EXPECT_FALSE(isNotConvertible(longs));
    EXPECT_EQ(run(marked, FROM_FILE, Bytes{1, 2}).result, CONVERT_NOT_CONVERTIBLE);
}

TEST(RunConversion, HugeCountsEndWithTheData)
{
    // A group repeated 2^31-1 times over a body without items, and one whose
    // items outrun the data.
    ConversionProgram empty = compiled({{1, 1, 0, 0}, {5, 0, 0x7FFFFFFF, 2}, {7, 1, 0, 1}, {8, 1, 0, 1}});
    EXPECT_EQ(run(empty, FROM_FILE, Bytes{1}).result, CONVERT_OK);
    // The 1 in the last entry keeps the two chars from merging, so the body stays a real group of
    // two operations. Ten bytes last for five rounds, and the sixth has to stop with an error.
    ConversionProgram many = compiled({{5, 0, 0x7FFFFFFF, 2}, {1, 1, 0, 0}, {1, 1, 0, 1}});
    EXPECT_EQ(run(many, FROM_FILE, Bytes(10, 1)).result, CONVERT_SHORT_DATA);
}

TEST(VaxDouble, ConvertsBothWays)
{
    ConversionProgram program = forLayout({{4, 0, 0, 0}}, VAX);
    ASSERT_EQ(program.operations[0].code, OP_VAX_DOUBLE);
    // The first two bytes form the word 0x4080. Its exponent field is 0x81, or 129, and the hidden
    // leading bit makes the fraction 0.5, so the value is 0.5 * 2^(129 - 128) = 1.
    Bytes vaxOne = {0x80, 0x40, 0, 0, 0, 0, 0, 0};
    Bytes ieeeOne(8);
    platform::putDouble(ieeeOne.data(), 1.0);
    EXPECT_EQ(run(program, FROM_FILE, vaxOne).out, ieeeOne);
    EXPECT_EQ(run(program, TO_FILE, ieeeOne).out, vaxOne);

    // These come back exactly, because this VAX format has 56 bits of precision against the 53 of
    // an IEEE double and the values lie within its smaller exponent range.
    for (double value : {-2.5, 3.141592653589793, 1e30, -1e-30, 0.0}) {
        unsigned char ieee[8], vax[8], back[8];
        platform::putDouble(ieee, value);
        ieeeToVax(ieee, vax);
        vaxToIeee(vax, back);
        EXPECT_EQ(platform::getDouble(back), value);
    }

    unsigned char ieee[8], vax[8], back[8];
    // The smallest positive VAX value is 2^-128, so 2^-129 turns into zero. At the other end
    // -2^200 is cut to the largest magnitude, just under 2^127, and keeps its sign.
    platform::putDouble(ieee, std::ldexp(1.0, -129));
    ieeeToVax(ieee, vax);
    EXPECT_EQ(Bytes(vax, vax + 8), Bytes(8, 0));
    platform::putDouble(ieee, -std::ldexp(1.0, 200));
    ieeeToVax(ieee, vax);
    vaxToIeee(vax, back);
    EXPECT_LT(platform::getDouble(back), -std::ldexp(1.0, 126));
    EXPECT_GT(platform::getDouble(back), -std::ldexp(1.0, 127));
}

TEST(ClampDouble, ReplacesValuesOutsideTheRange)
{
    // The calls use the limits 10 and -10 with the replacements 100 and -100. Infinity and NaN
    // both take the lower replacement, whatever the sign. A denormal such as 2^-1070 becomes 0.0
    // although the result says unchanged, so the result code doesn't prove that the bits are the
    // same.
    struct Case {
        double in;
        int result;
        double out;
    } cases[] = {
        {5.0, CLAMP_UNCHANGED, 5.0},
        {11.0, CLAMP_ABOVE, 100.0},
        {-11.0, CLAMP_BELOW, -100.0},
        {-0.0, CLAMP_UNCHANGED, 0.0},
        {HUGE_VAL, CLAMP_BELOW, -100.0},
        {std::nan(""), CLAMP_BELOW, -100.0},
        {std::ldexp(1.0, -1070), CLAMP_UNCHANGED, 0.0},
    };
    for (const Case& c : cases) {
        double value = c.in;
        EXPECT_EQ(clampDouble(&value, 10.0, -10.0, 100.0, -100.0), c.result) << c.in;
        EXPECT_EQ(value, c.out) << c.in;
        // -0.0 == 0.0 holds, so the comparison above can't tell them apart; only the sign bit
        // shows that a negative zero was replaced.
        EXPECT_FALSE(std::signbit(value) && value == 0.0) << c.in;
    }
}

TEST(ClampDoubleDeathTest, SwitchedOffByTheEnvironment)
{
    // In this style gtest starts the test program anew for each EXPECT_EXIT, so the child has no
    // state left from earlier clampDouble calls. The variable is also set only in the child and
    // can't disturb other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DC_DisableValidateDoubleAndClampToRange", "1yes", 1);
            double value = 1e300;
            int result = clampDouble(&value, 1.0, -1.0, 0.0, 0.0);
            std::exit(result == CLAMP_UNCHANGED && value == 1e300 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The value of the variable counts, not just its presence: "1yes" switches clamping off, "0"
    // leaves it on.
    EXPECT_EXIT(
        {
            setenv("DC_DisableValidateDoubleAndClampToRange", "0", 1);
            double value = 1e300;
            std::exit(clampDouble(&value, 1.0, -1.0, 0.0, 0.0) == CLAMP_ABOVE ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
