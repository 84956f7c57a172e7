/*
 * Checks the binary form of a compiled module by writing images, reading them back and looking at
 * single bytes. One sample image serves the round trip, the layout checks and the refusal tests,
 * so a change to it shifts the sizes expected elsewhere. The refusal tests damage or shorten a
 * valid image and require the reader to return false. Procedure records, counted strings and array
 * bounds templates are also written on their own, outside a whole image.
 */
#include "script/pcode/module_format.h"

#include <gtest/gtest.h>

#include "platform/byte_codec.h"

namespace {

using namespace pcode;

// A table block with one of everything: a Function returning a user type,
// a Sub, module arrays, an external procedure, nested types, classes, names.
ModuleImage sampleImage()
{
    ModuleImage m;
    ProcedureRecord f;
    f.codeStart = 4;
    f.codeEnd = 21;
    f.kind = PROC_FUNCTION;
    f.name = "MakePoint";
    f.returnType = TYPE_USER;
    f.returnIndex = 0;
    f.frameBytes = 6;
    // The offsets follow the frame layout: 10 for the function's result, 12 for its parameter, a
    // negative one for the local.
    f.vars = {{12, TYPE_INTEGER, 0, 0, "x"}, {10, TYPE_USER, 0, 0, "MakePoint"}, {-2, TYPE_OBJECT, 1, 0, "o"}};
    ProcedureRecord s;
    s.codeStart = 22;
    s.codeEnd = 25;
    s.name = "Main";
    m.procedures = {f, s};
    m.lines = {0, 4, 0, 22};
    // Three slots of 2 bytes at 0, 2 and 4; the String and both arrays take one slot each.
    m.privateVars.dataBytes = 6;
    m.privateVars.vars = {{0, TYPE_STRING, 0, 0, "s"},
                          {2, TYPE_ARRAY | TYPE_LONG, 0, 20, "a"},
                          {4, TYPE_ARRAY | TYPE_DOUBLE, 0, BOUNDS_DYNAMIC, "d"}};
    m.publicVars.dataBytes = 4;
    m.publicVars.vars = {{0, TYPE_LONG, 0, 0, "counter"}};
    ExternalProcRecord e;
    e.name = "Helper";
    e.kind = PROC_FUNCTION;
    e.returnType = TYPE_STRING;
    e.minArgs = 2;
    e.params = {{TYPE_INTEGER, 0}, {TYPE_USER, 1}};
    ExternalProcRecord e2;
    e2.name = "Other";
    m.externals = {e, e2};
    // Point refers to Inner by index 1, ahead of Inner's own entry. The sizes agree: x takes 2
    // bytes, inner starts at 2 and takes Inner's 4, which makes 6.
    m.types = {
        {"Point", TYPE_KIND_USER, 6, 0, {{"x", TYPE_INTEGER, 0, 0, NO_BOUNDS}, {"inner", TYPE_USER, 1, 2, NO_BOUNDS}}},
        {"Inner", TYPE_KIND_USER, 4, 0, {{"v", TYPE_LONG, 0, 0, NO_BOUNDS}}}};
    m.classes = {{NO_EXTENSION, GENERIC_CLASS_ID, "object"}, {0, 17, "Widget"}};
    m.names = {"widgets"};
    return m;
}

// The type index and bounds are compared only where the format stores them, since elsewhere they
// do not survive the round trip. A failed size check leaves this helper only, not the calling
// test, but it keeps the loop from indexing past the shorter vector.
void expectSameVars(const std::vector<VarDescriptor>& a, const std::vector<VarDescriptor>& b, DescriptorPlace place)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].offset, b[i].offset);
        EXPECT_EQ(a[i].typeWord, b[i].typeWord);
        EXPECT_EQ(a[i].name, b[i].name);
        if (hasTypeIndex(a[i].typeWord)) {
            EXPECT_EQ(a[i].typeIndex, b[i].typeIndex);
        }
        if (hasBoundsWord(place, a[i].typeWord)) {
            EXPECT_EQ(a[i].bounds, b[i].bounds);
        }
    }
}

TEST(ModuleImageFormat, RoundTripsEverySection)
{
    ModuleImage in = sampleImage();
    std::vector<unsigned char> bytes = writeModuleImage(in);
    ModuleImage out;
    ASSERT_TRUE(readModuleImage(bytes.data(), bytes.size(), out));
    ASSERT_EQ(out.procedures.size(), 2u);
    EXPECT_EQ(out.procedures[0].name, "MakePoint");
    EXPECT_EQ(out.procedures[0].returnType, TYPE_USER);
    EXPECT_EQ(out.procedures[0].frameBytes, 6);
    expectSameVars(in.procedures[0].vars, out.procedures[0].vars, DescriptorPlace::Procedure);
    // sampleImage leaves this procedure's kind unset, so the default is what has to come back.
    EXPECT_EQ(out.procedures[1].kind, PROC_SUB);
    EXPECT_EQ(out.lines, in.lines);
    EXPECT_EQ(out.privateVars.dataBytes, 6);
    expectSameVars(in.privateVars.vars, out.privateVars.vars, DescriptorPlace::Module);
    expectSameVars(in.publicVars.vars, out.publicVars.vars, DescriptorPlace::Module);
    ASSERT_EQ(out.externals.size(), 2u);
    EXPECT_EQ(out.externals[0].name, "Helper");
    EXPECT_EQ(out.externals[0].params.size(), 2u);
    EXPECT_EQ(out.externals[0].params[1].typeIndex, 1);
    EXPECT_EQ(out.externals[1].name, "Other");
    ASSERT_EQ(out.types.size(), 2u);
    EXPECT_EQ(out.types[0].members[1].name, "inner");
    EXPECT_EQ(out.types[0].members[1].offset, 2);
    EXPECT_EQ(out.types[1].size, 4);
    ASSERT_EQ(out.classes.size(), 2u);
    EXPECT_EQ(out.classes[1].classId, 17);
    EXPECT_EQ(out.classes[0].name, "object");
    EXPECT_EQ(out.names, in.names);
}

TEST(ModuleImageFormat, ByteLayoutOfHeaderAndRecords)
{
    std::vector<unsigned char> bytes = writeModuleImage(sampleImage());
    platform::ByteReader r(bytes.data(), bytes.size());
    ImageHeader h = readImageHeader(r);
    // The first procedure record starts at byte 30, right behind the header, with its length in
    // the first word. The sum is 59, so records are not padded to an even size.
    EXPECT_EQ(h.procedureCount, 2);
    // Function record: 8 + "MakePoint\0" (10) + return word and index (4) +
    // count and frame bytes (4) + descriptors: x (2+2+1+2), MakePoint (2+2+2+1+10), o (2+2+2+1+2).
    EXPECT_EQ(platform::get16(bytes.data() + 30), 8 + 10 + 4 + 4 + 7 + 17 + 9);
    EXPECT_NE(h.externalProcs, 0u);
    EXPECT_LT(h.lineTable, h.privateVars);
    // The length word counts itself: 2 bytes plus four line words of 2 make 10.
    EXPECT_EQ(platform::get16(bytes.data() + h.lineTable), 2 + 2 * 4);
    EXPECT_EQ(platform::get32(bytes.data() + h.externalProcs), 2u);
    // The total includes the 8 bytes of count and size. The first entry takes 14 bytes plus 4 for
    // each of its two parameters, the second just 14, which gives 44.
    EXPECT_EQ(platform::get32(bytes.data() + h.externalProcs + 4), 8u + (14 + 8) + 14);
    EXPECT_EQ(h.nameTable, h.classTable + platform::get16(bytes.data() + h.classTable));
}

TEST(ModuleImageFormat, EmptyScriptUsesTheShortTableForms)
{
    std::vector<unsigned char> bytes = writeModuleImage(ModuleImage{});
    platform::ByteReader r(bytes.data(), bytes.size());
    ImageHeader h = readImageHeader(r);
    EXPECT_EQ(h.lineTable, 30u);  // no procedure record before the first section
    // Zero stands for no external procedures at all. The type and name tables shrink to a length
    // word that counts only itself, while the class table keeps a zero word behind its length.
    EXPECT_EQ(h.externalProcs, 0u);
    EXPECT_EQ(platform::get16(bytes.data() + h.typeTable), 2);
    EXPECT_EQ(h.classTable, h.typeTable + 2);
    EXPECT_EQ(platform::get16(bytes.data() + h.classTable), 4);
    EXPECT_EQ(platform::get16(bytes.data() + h.classTable + 2), 0);
    EXPECT_EQ(platform::get16(bytes.data() + h.nameTable), 2);
    EXPECT_EQ(bytes.size(), h.nameTable + 2u);
    ModuleImage out;
    EXPECT_TRUE(readModuleImage(bytes.data(), bytes.size(), out));
}

TEST(ModuleImageFormat, FunctionReturnIndexOnlyForUserTypesAndObjects)
{
    struct Case {
        std::uint16_t returnType;
        // The lengths add 8 fixed bytes, 2 for "f" and its NUL, the return type with or without an
        // index, and 4 for count and frame bytes: 16 for Long, 18 for the other two. The index 3
        // is set in each case, so reading back 0 for Long shows that it was not written.
        std::size_t length;
    } cases[] = {{TYPE_LONG, 8 + 2 + 2 + 4}, {TYPE_USER, 8 + 2 + 4 + 4}, {TYPE_OBJECT, 8 + 2 + 4 + 4}};
    for (const Case& c : cases) {
        ProcedureRecord p;
        p.kind = PROC_FUNCTION;
        p.name = "f";
        p.returnType = c.returnType;
        p.returnIndex = 3;
        platform::ByteBuffer out;
        writeProcedureRecord(out, p);
        EXPECT_EQ(out.size(), c.length);
        platform::ByteReader r(out.data().data(), out.size());
        ProcedureRecord back = readProcedureRecord(r);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(back.returnIndex, hasReturnIndex(c.returnType) ? 3 : 0);
    }
}

TEST(ModuleImageFormat, EveryTruncationIsRefused)
{
    std::vector<unsigned char> bytes = writeModuleImage(sampleImage());
    ModuleImage out;
    // Runs from an empty buffer up to one byte short of the full image. out is reused between
    // calls, so only the return value counts.
    for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(readModuleImage(bytes.data(), n, out)) << n;
}

TEST(ModuleImageFormat, InconsistentLengthsAreRefused)
{
    std::vector<unsigned char> good = writeModuleImage(sampleImage());
    platform::ByteReader r(good.data(), good.size());
    ImageHeader h = readImageHeader(r);
    struct Corruption {
        const char* what;
        std::size_t at;
        // Each case overwrites one 16-bit word in a new copy, so refusals cannot mask each other.
        // A record length of 7 is below the 8 fixed bytes, and a line table offset of 31 points
        // into the first procedure record at 30.
        std::uint16_t value;
    } cases[] = {
        {"procedure record length", 30, 7},
        {"procedure kind", 30 + 6, 5},
        {"line table size odd", h.lineTable, 3},
        {"private section size", h.privateVars, 4},
        {"type count past the section", h.typeTable + 2, 200},
        {"class entry offset past the section", h.classTable + 4, 0xFFF0},
        {"line table offset", 0, 31},
    };
    for (const Corruption& c : cases) {
        std::vector<unsigned char> bytes = good;
        platform::put16(bytes.data() + c.at, c.value);
        ModuleImage out;
        EXPECT_FALSE(readModuleImage(bytes.data(), bytes.size(), out)) << c.what;
    }
}

TEST(DataAreaFormat, CountedStringsAndTemplates)
{
    platform::ByteBuffer data;
    beginDataArea(data);
    EXPECT_EQ(data.size(), 18u);
    // The returned offset is that of the length word. The area starts with 18 bytes, so the
    // strings begin at 18 and 18 + 6 = 24, and the padding keeps the next item on an even offset.
    EXPECT_EQ(appendCountedString(data, "abc"), 18);  // 2 + 3 + NUL = 6, even
    EXPECT_EQ(appendCountedString(data, "ab"), 24);   // 2 + 2 + NUL = 5, padded to 6
    EXPECT_EQ(data.size(), 30u);
    BoundsDescriptor d;
    d.elementType = TYPE_INTEGER;
    d.elementSize = 2;
    // Here the upper bound comes first: 0 To 5, then 1 To 3. The flags are not set by the test,
    // yet must read back as ARRAY_FIXED.
    d.bounds = {{5, 0}, {3, 1}};
    std::uint16_t at = appendBoundsTemplate(data, d);
    EXPECT_EQ(at, 32);  // the length word lies before the descriptor
    EXPECT_EQ(platform::get16(data.data().data() + 30), 16);
    // The reader is given exactly the 16 bytes named by the length word, so r.ok() also shows that
    // the descriptor does not run past them.
    platform::ByteReader r(data.data().data() + at, 16);
    BoundsDescriptor back = readBoundsDescriptor(r);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(back.flags, ARRAY_FIXED);
    ASSERT_EQ(back.bounds.size(), 2u);
    EXPECT_EQ(back.bounds[1].upper, 3);
    EXPECT_EQ(back.bounds[1].lower, 1);
}

}  // namespace
