/*
 * Checks the layout of a module's data area and the lists of types and classes that a module uses.
 * Data is appended behind an 18-byte header, padded to an even size and named by its 16-bit
 * offset, and finishing the area hands the bytes to the module. Since entries start behind the
 * header, offset 0 is free to mean that nothing was stored.
 */
#include "script/compiler/data_area.h"

#include <gtest/gtest.h>

#include "codegen_test_support.h"
#include "platform/byte_codec.h"
#include "script/compiler/array_bounds.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/type_defs.h"
#include "script/compiler/used_lists.h"

namespace compiler {
namespace {

using test::CodegenContext;

TEST(DataArea, EntriesStartAtEvenOffsetsAfterTheHeader)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    EXPECT_EQ(dataAreaSize(c), 18u);
    EXPECT_EQ(appendCountedString(c, "ab"), 18);  // 2 + 2 + NUL, padded to 6
    EXPECT_EQ(appendCountedString(c, "abc"), 24);
    const unsigned char raw[] = {1, 2, 3};
    // Raw data gets no length word; its 3 bytes are padded to 4, which brings the size from 30 to
    // 34.
    EXPECT_EQ(appendData(c, raw, 3), 30);
    EXPECT_EQ(dataAreaSize(c), 34u);
    const unsigned char* bytes = dataAreaBytes(c);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(platform::get16(bytes + 18), 2);
    EXPECT_EQ(bytes[22], 0);
    finishDataArea(c);
    EXPECT_EQ(c.module.data.size(), 34u);
    EXPECT_EQ(c.module.data.data()[24], 3);
}

TEST(DataArea, BoundsAreStoredOncePerIdentifier)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    BoundsList bounds;
    appendBoundsDimension(c, bounds, 1, 10);
    FixedArray array = addArrayBounds(c, VT_LONG, 0, 4, bounds);
    std::uint16_t at = boundsInData(c, array.boundsId);
    // The offset names the descriptor; its length word lies before it.
    EXPECT_EQ(at, 20);
    EXPECT_EQ(platform::get16(dataAreaBytes(c) + 18), 12);
    EXPECT_EQ(platform::get16(dataAreaBytes(c) + at), VT_LONG);
    EXPECT_EQ(boundsInData(c, array.boundsId), at);
    // The header's 18 bytes, 2 for the length word and 12 for the descriptor give 32; the second
    // request added nothing.
    EXPECT_EQ(dataAreaSize(c), 32u);
    EXPECT_EQ(boundsInData(c, 999), 0);
}

TEST(DataArea, TheAreaStopsBelowItsSixteenBitCapacity)
{
    CodegenContext f;
    std::string text(30000, 'x');
    EXPECT_EQ(appendCountedString(f.ctx(), text), 18);
    // A string takes 2 + 30000 + 1 bytes, padded to 30004. The area grows from 18 to 30022 and
    // then 60026; a third would need 90030.
    EXPECT_NE(appendCountedString(f.ctx(), text), 0);
    EXPECT_EQ(f.messageOf([&] { appendCountedString(f.ctx(), text); }), MSG_OUT_OF_MEMORY);
    EXPECT_LT(dataAreaSize(f.ctx()), 0xF800u);
}

TEST(UsedLists, TypesRegisterTheirMembersTypesFirst)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    auto id = [&](const char* name) { return nameIdOf(f.name(name)); };
    beginTypeDef(c, TYPEDEF_USER, id("Inner"), 0, 0);
    addTypeMember(c, VT_INTEGER, id("n"), 0);
    endTypeDef(c);
    beginTypeDef(c, TYPEDEF_USER, id("Outer"), 0, 0);
    addTypeMember(c, VT_USER_TYPE, id("inner"), f.name("Inner"));
    addTypeMember(c, VT_OBJECT, id("gadget"), f.name("Gadget"));
    endTypeDef(c);
    // The result is the type's position in the list: Outer gets 1 because its member type Inner
    // was entered before it, at 0.
    EXPECT_EQ(registerUsedType(c, id("Outer")), 1);
    EXPECT_EQ(registerUsedType(c, id("Inner")), 0);
    EXPECT_EQ(c.usedLists.classes, std::vector<std::uint16_t>{id("Gadget")});
    EXPECT_EQ(registerUsedType(c, 0), 0);
    EXPECT_EQ(c.usedLists.types.size(), 2u);
    EXPECT_EQ(registerUsedClass(c, 0), 1);
    EXPECT_EQ(registerUsedName(c, id("Host")), 0);
    EXPECT_EQ(registerUsedName(c, id("Host")), 0);
}

}  // namespace
}  // namespace compiler
