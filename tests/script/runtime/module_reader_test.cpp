/*
 * Builds one small module image in memory and reads it back through the module reader, comparing
 * each field with what the builder was given. The fixture constructor describes the module and
 * finishes it, and each test then walks the same image, either by index or with a First/Next
 * cursor pair. The tests change nothing in the image, so they do not depend on one another. A
 * change to the constructor can affect the expected names, counts and offsets in several tests.
 */
#include "script/runtime/module_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "module_builder.h"

namespace {

using namespace runtime;
using namespace testing_support;
using namespace pcode;

class ModuleReader : public ::testing::Test {
protected:
    ModuleReader()
    {
        b.name("gadgets");
        b.objectClass({NO_EXTENSION, GENERIC_CLASS_ID, "object"});
        // The 0 refers to the first name added, "gadgets", which is why this class later reports
        // that extension name.
        b.objectClass({0, 12, "Gadget"});
        // The members show the layout: x takes bytes 0 and 1, g starts at 2, and the total size is
        // 6.
        b.userType({"Point",
                    TYPE_KIND_USER,
                    6,
                    0,
                    {{"x", TYPE_INTEGER, 0, 0, NO_BOUNDS}, {"g", TYPE_OBJECT, 1, 2, NO_BOUNDS}}});
        b.beginProcedure("MakePoint", PROC_FUNCTION, TYPE_USER, 0);
        b.param(12, TYPE_INTEGER, "x");
        // The user-type result has a descriptor of its own under the function's name, between x
        // and g, so three descriptors are expected for this procedure.
        b.param(10, TYPE_USER, "MakePoint", 0);
        b.param(-4, TYPE_OBJECT, "g", 1);
        b.op(OP_RETURN);
        b.endProcedure(6);
        b.beginProcedure("Plain");
        b.op(OP_RETURN);
        b.endProcedure(0);
        b.privateDataBytes(4);
        b.privateVar(0, TYPE_ARRAY | TYPE_LONG, "a", 0, BOUNDS_DYNAMIC);
        b.privateVar(2, TYPE_OBJECT, "o", 1);
        b.external({"Far", PROC_FUNCTION, TYPE_LONG, 0, 2, {{TYPE_INTEGER, 0}, {TYPE_USER, 0}}});
        b.image().lines = {0, 10, 0, 20, 30, 0, 0};
        b.finish();
        // Taken after finish(), the last call here that changes the module.
        image = b.imageBytes().data();
    }

    ModuleBuilder b;
    const unsigned char* image = nullptr;
};

TEST_F(ModuleReader, ProceduresAndTheirDescriptors)
{
    ProcCursor p;
    ASSERT_TRUE(procCursorFirst(image, p));
    EXPECT_STREQ(p.name, "MakePoint");
    EXPECT_EQ(p.kind, PROC_FUNCTION);
    EXPECT_EQ(p.returnType, TYPE_USER);
    EXPECT_EQ(p.returnIndex, 0);
    EXPECT_EQ(p.descriptorCount, 3) << "found after the return index";
    EXPECT_EQ(p.frameBytes, 6);
    VarCursor v;
    ASSERT_TRUE(paramCursorFirst(p, v));
    EXPECT_STREQ(v.name, "x");
    EXPECT_EQ(v.offset, 12);
    ASSERT_TRUE(paramCursorNext(v));
    // This second step passes over the MakePoint result descriptor and lands on g.
    ASSERT_TRUE(paramCursorNext(v));
    EXPECT_STREQ(v.name, "g");
    // A negative offset shows that the field is read as signed.
    EXPECT_EQ(v.offset, -4);
    EXPECT_EQ(v.typeIndex, 1);
    EXPECT_FALSE(paramCursorNext(v));
    ASSERT_TRUE(procCursorNext(p));
    EXPECT_STREQ(p.name, "Plain");
    // The cursor is the one that held MakePoint, so a return type left over from it would show up
    // here.
    EXPECT_EQ(p.returnType, 0);
    EXPECT_FALSE(procCursorNext(p));
}

TEST_F(ModuleReader, ModuleVariables)
{
    VarCursor v;
    ASSERT_TRUE(localCursorFirst(image, v));
    EXPECT_STREQ(v.name, "a");
    EXPECT_EQ(v.bounds, BOUNDS_DYNAMIC);
    EXPECT_EQ(v.dataBytes, 4);
    ASSERT_TRUE(localCursorNext(v));
    EXPECT_STREQ(v.name, "o");
    EXPECT_EQ(v.typeIndex, 1);
    EXPECT_EQ(v.bounds, 0);
    EXPECT_FALSE(localCursorNext(v));
    EXPECT_FALSE(publicCursorFirst(image, v)) << "no public variables";
}

TEST_F(ModuleReader, TypesClassesAndMembers)
{
    TypeDesc t;
    structInfo(image, 0, t);
    EXPECT_STREQ(t.name, "Point");
    EXPECT_EQ(t.size, 6);
    EXPECT_EQ(t.memberCount, 2);
    MemberCursor m;
    ASSERT_TRUE(memberCursorFirst(image, 0, m));
    ASSERT_TRUE(memberCursorNext(m));
    EXPECT_STREQ(m.name, "g");
    EXPECT_EQ(m.offset, 2);
    EXPECT_FALSE(memberCursorNext(m));
    ClassDesc c;
    objectTypeInfo(image, 0, c);
    EXPECT_STREQ(c.name, "object");
    EXPECT_EQ(c.extensionName, nullptr);
    EXPECT_EQ(c.classId, 0) << "a class without an extension reads as id 0";
    std::vector<std::string> names;
    // The checks after the loop read Gadget from c, so a failing classCursorNext has to leave the
    // descriptor as it was.
    for (bool more = classCursorFirst(image, c); more; more = classCursorNext(c)) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"object", "Gadget"}));
    EXPECT_STREQ(c.extensionName, "gadgets");
    EXPECT_EQ(c.classId, 12);
    EXPECT_EQ(typeCount(image), 1);
    EXPECT_EQ(classCount(image), 2);
    EXPECT_EQ(nameCount(image), 1);
}

TEST_F(ModuleReader, ExternalProcedures)
{
    EXPECT_EQ(externalProcCount(image), 1u);
    ProcCursor e;
    externalProcInfo(image, 0, e);
    EXPECT_STREQ(e.name, "Far");
    EXPECT_EQ(e.returnType, TYPE_LONG);
    VarCursor v;
    ASSERT_TRUE(externalParamFirst(e, v));
    EXPECT_EQ(v.typeWord, TYPE_INTEGER);
    ASSERT_TRUE(externalParamNext(v));
    EXPECT_EQ(v.typeWord, TYPE_USER);
    EXPECT_FALSE(externalParamNext(v));
}

TEST_F(ModuleReader, LinesAndCodeOffsets)
{
    // Lines 2, 4 and 5 have code at 10, 20 and 30.
    struct ToLine {
        std::uint16_t offset;
        std::uint16_t line;
    } toLine[] = {{5, 0}, {10, 2}, {15, 2}, {20, 4}, {29, 4}, {30, 5}, {900, 5}};
    for (const ToLine& c : toLine) EXPECT_EQ(codeToLine(image, c.offset), c.line) << c.offset;
    struct ToCode {
        unsigned line;
        bool forward;
        std::uint16_t offset;
    } toCode[] = {{0, true, 0},   {1, false, 0}, {1, true, 10}, {3, true, 20},
                  {5, false, 30}, {6, true, 0},  {8, true, 0}};
    for (const ToCode& c : toCode) EXPECT_EQ(lineToCode(image, c.line, c.forward), c.offset) << c.line;
}

}  // namespace
