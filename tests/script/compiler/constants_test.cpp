/*
 * Checks how constants pass from the compiler's constant table into a module's data area, and how
 * the const statement, procedure scope and folding treat them. A constant is added first and gets
 * an identifier; storing it by that identifier yields the offset of a counted string in the data
 * area. A named constant keeps its entry and its offset for later uses, while an unnamed one is
 * stored anew or used up by folding. A refused const statement returns 1 and leaves its reason in
 * lastMessage.
 */
#include "script/compiler/constants.h"

#include <gtest/gtest.h>

#include <string>

#include "codegen_test_support.h"
#include "platform/byte_codec.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/data_area.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/operands.h"

namespace compiler {
namespace {

using test::BuiltinSuite;
using test::CodegenContext;

// Reads a counted string back: a 16-bit length at the offset, then the text two bytes on.
std::string dataString(CompilerContext& c, std::uint16_t offset)
{
    const unsigned char* bytes = dataAreaBytes(c);
    return std::string(reinterpret_cast<const char*>(bytes + offset + 2), platform::get16(bytes + offset));
}

std::string textOf(CompilerContext& c, std::uint16_t id)
{
    char text[64];
    constantText(c, id, text, sizeof text);
    return text;
}

TEST(Constants, LiteralsAreStoredAtEachUseNamedConstantsOnce)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    std::uint16_t first = storeConstantInData(c, addStringConstant(c, CONSTANT_UNNAMED, "abc"));
    std::uint16_t second = storeConstantInData(c, addStringConstant(c, CONSTANT_UNNAMED, "abc"));
    // The first entry follows the 18-byte header. It takes 2 bytes of length, 3 of text and a NUL,
    // 6 in all, so the second copy of the same literal lies at 24.
    EXPECT_EQ(first, 18);
    EXPECT_EQ(second, 24);
    EXPECT_EQ(dataString(c, second), "abc");
    std::uint16_t named = addStringConstant(c, nameIdOf(f.name("Greeting")), "hello");
    std::uint16_t once = storeConstantInData(c, named);
    EXPECT_EQ(storeConstantInData(c, named), once);
    EXPECT_EQ(dataString(c, once), "hello");
    // A kept literal is shared as well.
    std::uint16_t kept = addStringConstant(c, CONSTANT_UNNAMED, "kept");
    markConstantKept(c, kept);
    EXPECT_EQ(storeConstantInData(c, kept), storeConstantInData(c, kept));
    // The empty string needs no entry.
    EXPECT_EQ(storeConstantInData(c, 0), 2);
}

TEST(Constants, TheConstStatement)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    // The variable has to exist before the const statement tries its name, so that a clash with a
    // variable is told apart from a second constant.
    c.variables.area = AREA_PRIVATE;
    addModuleVariable(c, f.name("taken"), VT_INTEGER);
    EXPECT_EQ(defineConstant(c, f.name("Limit"), integerConstant(10)), 0);
    Operand o;
    ASSERT_TRUE(constantOperand(c, nameIdOf(f.name("Limit")), &o));
    EXPECT_EQ(o.value.integer, 10);
    EXPECT_EQ(defineConstant(c, f.name("Limit"), integerConstant(11)), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_ALREADY_A_CONSTANT);
    EXPECT_EQ(defineConstant(c, f.name("taken"), integerConstant(1)), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_NAME_IN_USE);
    EXPECT_EQ(defineConstant(c, f.name("Other"), localVariable(VT_INTEGER, -4)), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_NOT_CONSTANT);
    // Every value type is copied under the name.
    ASSERT_EQ(defineConstant(c, f.name("Name"), stringConstant(addStringConstant(c, 0, "quil"))), 0);
    ASSERT_EQ(defineConstant(c, f.name("Rate"), doubleConstant(0.25)), 0);
    ASSERT_TRUE(constantOperand(c, nameIdOf(f.name("Name")), &o));
    EXPECT_EQ(textOf(c, o.value.constantId), "quil");
    ASSERT_TRUE(constantOperand(c, nameIdOf(f.name("Rate")), &o));
    EXPECT_EQ(o.value.dbl, 0.25);
}

TEST(Constants, AProcedureConstantEndsWithTheProcedure)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    ASSERT_EQ(defineConstant(c, f.name("Outer"), integerConstant(1)), 0);
    // A non-zero currentProcedure ties the next definition to that procedure; Outer, defined at 0,
    // must outlive it.
    c.currentProcedure = 1;
    ASSERT_EQ(defineConstant(c, f.name("Inner"), stringConstant(addStringConstant(c, 0, "inside"))), 0);
    Operand inner;
    ASSERT_TRUE(constantOperand(c, nameIdOf(f.name("Inner")), &inner));
    std::uint16_t stored = storeConstantInData(c, inner.value.constantId);
    releaseProcedureNames(c);
    c.currentProcedure = 0;
    // With a null operand the call just tells whether the name is known.
    EXPECT_FALSE(constantOperand(c, nameIdOf(f.name("Inner")), nullptr));
    EXPECT_TRUE(constantOperand(c, nameIdOf(f.name("Outer")), nullptr));
    // The freed identifier names the next constant; storing that one must
    // not hand out the text stored for the old one.
    std::uint16_t reused = addStringConstant(c, CONSTANT_UNNAMED, "another");
    // Asserted, because without a reused identifier the two offsets would differ anyway and the
    // check below would prove nothing.
    ASSERT_EQ(reused, inner.value.constantId);
    std::uint16_t offset = storeConstantInData(c, reused);
    EXPECT_NE(offset, stored);
    EXPECT_EQ(dataString(c, offset), "another");
}

TEST(Constants, StringsFold)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    std::uint16_t ab = addStringConstant(c, CONSTANT_UNNAMED, "ab");
    // The same unnamed constant serves as both operands, so its text must be read twice before it
    // is freed.
    std::uint16_t twice = concatStringConstants(c, ab, ab);
    EXPECT_EQ(textOf(c, twice), "abab");
    // The unnamed operand is gone.
    EXPECT_EQ(constantValue(c, ab), nullptr);
    std::uint16_t named = addStringConstant(c, nameIdOf(f.name("Prefix")), "x-");
    std::uint16_t joined = concatStringConstants(c, named, twice);
    EXPECT_EQ(textOf(c, joined), "x-abab");
    EXPECT_NE(constantValue(c, named), nullptr);
    EXPECT_EQ(constantValue(c, twice), nullptr);
    // A result longer than a run-time string is refused.
    std::uint16_t half = addStringConstant(c, CONSTANT_UNNAMED, std::string(16384, 'h'));
    // 16384 + 16384 gives 32768 characters, too many for the folded result.
    EXPECT_EQ(f.messageOf([&] { concatStringConstants(c, half, half); }), MSG_EXPRESSION_OVERFLOW);
    EXPECT_EQ(textOf(c, makeNameConstant(c, f.name("Label$"))), "Label$");
}

TEST(Constants, ConstantTextIsCutToItsBuffer)
{
    CodegenContext f;
    std::uint16_t id = addStringConstant(f.ctx(), CONSTANT_UNNAMED, "abcdef");
    char small[4];
    // Four bytes hold three characters and the NUL; the result counts the characters without the
    // NUL.
    EXPECT_EQ(constantText(f.ctx(), id, small, sizeof small), 3u);
    EXPECT_STREQ(small, "abc");
    // A constant that is not a string gives no text, hence the length 0.
    EXPECT_EQ(constantText(f.ctx(), addConstant(f.ctx(), 0, VT_LONG, 0, nullptr), small, sizeof small), 0u);
}

class ConstantIdentifiers : public BuiltinSuite {};

TEST_F(ConstantIdentifiers, ScriptConstantsComeAfterTheBuiltInOnes)
{
    CodegenContext f;
    Operand last;
    // The built-in name has to resolve in this context first; its value then serves for the
    // script's own constant.
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("qlCLIX")), &last));
    std::uint16_t id = addConstant(f.ctx(), CONSTANT_UNNAMED, VT_INTEGER, 0, &last.value.integer);
    EXPECT_GT(id, 56);
    EXPECT_NE(id, 0);
    EXPECT_EQ(constantNameWord(f.ctx(), 0), CONSTANT_FREE);
}

}  // namespace
}  // namespace compiler
