// Public variables shared by the scripts of one instance: one value per
// name, kept across unloads, and the refusals of a second declaration that
// does not agree with a linked one.
#include <gtest/gtest.h>

#include "linked_scripts.h"
#include "platform/byte_codec.h"
#include "programs.h"

namespace {

using namespace testing_support;
using namespace pcode;

std::int32_t publicLong(LinkedScripts& s, ScriptModule* m, std::uint16_t offset)
{
    return static_cast<std::int32_t>(platform::get32(s.publicData(m, offset)));
}

TEST(PublicData, ScriptsDeclaringTheSameVariableShareOneValue)
{
    LinkedScripts s;
    ScriptModule* a = s.load(
        "public x as long\npublic t as string\n"
        "sub setx\n  x = 41\n  t = \"set by a\"\nend sub\n");
    // Declared in another order and with a private variable in between, so
    // that the offsets in the two scripts differ.
    ScriptModule* b = s.load(
        "dim own as integer\npublic t as string\npublic x as long\n"
        "sub bump\n  x = x + 1\n  print t; x\nend sub\n");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(s.run(a, "setx"), 0u);
    EXPECT_EQ(s.run(b, "bump"), 0u);
    EXPECT_EQ(s.takeOutput(), "set by a 42 \r\n");
    EXPECT_EQ(s.publicData(a, 0), s.publicData(b, 2)) << "one value for both";
    EXPECT_EQ(publicLong(s, a, 0), 42);
}

TEST(PublicData, PartsOfAValueAreReachedThroughTheOffsetTable)
{
    LinkedScripts s;
    ScriptModule* a = s.load(
        "type pair\n  lo as integer\n  hi as integer\nend type\n"
        "public p as pair\npublic d as double\n"
        "sub fill\n  p.hi = 7\n  p.lo = 3\n  d = 2.5\nend sub\n");
    ScriptModule* b = s.load(
        "type pair\n  lo as integer\n  hi as integer\nend type\n"
        "public d as double\npublic p as pair\n"
        "sub show\n  print p.lo; p.hi; d\nend sub\n");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(s.run(a, "fill"), 0u);
    EXPECT_EQ(s.run(b, "show"), 0u);
    EXPECT_EQ(s.takeOutput(), " 3  7  2.5 \r\n");
}

// A script of declarations only, with the one Sub a loadable script has.
std::string declarations(const char* text)
{
    return std::string(text) + "sub declared\nend sub\n";
}

struct Conflict {
    const char* what;
    const char* first;
    const char* second;
    int result;
    const char* message;
};

TEST(PublicData, DeclarationsThatDisagreeWithALinkedOneAreRefused)
{
    const char* pointV = "type point\n  x as integer\n  y as integer\nend type\npublic v as point\n";
    const Conflict cases[] = {
        {"other type", "public x as long\n", "public x as string\n", 27, "'x' is already defined as type 'long'"},
        {"array and scalar", "public x(3) as integer\n", "public x as integer\n", 27,
         "'x' is already defined as type 'integer'"},
        {"other bounds", "public a(3) as integer\n", "public a(1 to 3) as integer\n", 28,
         "'a' is already defined with different dimensions"},
        {"fixed and dynamic", "public a(3) as integer\n", "public a() as integer\n", 28,
         "'a' is already defined with different dimensions"},
        {"member of another name", pointV, "type point\n  x as integer\n  z as integer\nend type\npublic w as point\n",
         29, "'point' is defined differently in another script"},
        {"member of another type", pointV, "type point\n  x as integer\n  y as long\nend type\npublic v as point\n", 29,
         "'point' is defined differently in another script"},
    };
    for (const Conflict& c : cases) {
        LinkedScripts s;
        ScriptModule* first = s.load(declarations(c.first));
        ASSERT_NE(first, nullptr) << c.what;
        // The first script's value (a number, or an array's handle) must
        // survive the refusal.
        const std::uint16_t before = platform::get16(s.publicData(first, 0));
        int result = 0;
        EXPECT_EQ(s.load(declarations(c.second), &result), nullptr) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(s.lastMessage(), c.message) << c.what;
        EXPECT_EQ(platform::get16(s.publicData(first, 0)), before) << c.what;
        // The next successful load clears the message.
        EXPECT_NE(s.load(declarations(c.first)), nullptr) << c.what;
        EXPECT_EQ(s.lastMessage(), "") << c.what;
    }
}

TEST(PublicData, AgreeingDeclarationsLink)
{
    const char* cases[][2] = {
        {"public a() as string\n", "public a() as string\n"},
        {"public a(2, 3) as long\n", "public a(2, 3) as long\n"},
        {"type t\n  n(2) as integer\n  s as string\nend type\npublic v as t\n",
         "type T\n  N(2) as integer\n  S as string\nend type\npublic V as T\n"},
    };
    for (const auto& c : cases) {
        LinkedScripts s;
        ScriptModule* a = s.load(declarations(c[0]));
        ScriptModule* b = s.load(declarations(c[1]));
        EXPECT_NE(a, nullptr) << c[0];
        EXPECT_NE(b, nullptr) << c[1];
        if (a && b) {
            EXPECT_EQ(s.publicData(a, 0), s.publicData(b, 0)) << c[0];
        }
    }
}

TEST(PublicData, ValueOutlivesItsScriptsUntilAnotherDeclarationReplacesIt)
{
    LinkedScripts s;
    const char* setter =
        "public x as long\npublic names() as string\n"
        "sub setx\n  x = 7\n  redim names(2)\n  names(1) = \"kept\"\nend sub\n";
    const std::size_t freeAtStart = s.host.heapFreeBytes();
    ScriptModule* a = s.load(setter);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(s.run(a, "setx"), 0u);
    s.host.unload(a);

    ScriptModule* again = s.load(
        "public x as long\npublic names() as string\n"
        "sub show\n  print x; names(1)\nend sub\n");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(s.run(again, "show"), 0u);
    EXPECT_EQ(s.takeOutput(), " 7 kept\r\n");
    s.host.unload(again);

    // Other types: the old values go with their strings and array blocks.
    ScriptModule* other = s.load(
        "public x as string\npublic names as integer\n"
        "sub show\n  print \"[\"; x; \"]\"; names\nend sub\n");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(s.run(other, "show"), 0u);
    EXPECT_EQ(s.takeOutput(), "[] 0 \r\n");
    EXPECT_EQ(s.host.heapFreeBytes(), freeAtStart);
}

// Each script numbers its types in the order it meets them; an array made
// by one script's redim must still read as the same type in the other.
TEST(PublicData, ArrayOfAUserTypeKeepsItsElementTypeAcrossScripts)
{
    LinkedScripts s;
    const std::string pt = "type pt\n  s as string\n  n as integer\nend type\n";
    const std::string other = "type other\n  a as long\nend type\n";
    ScriptModule* a =
        s.load(other + pt +
               "dim o as other\npublic arr() as pt\n"
               "sub fill\n  redim arr(2)\n  arr(1).s = \"x\"\n  arr(2).s = \"y\"\n  arr(2).n = 5\nend sub\n"
               "sub clear\n  erase arr\nend sub\n");
    ScriptModule* b = s.load(pt + other +
                             "public arr() as pt\ndim o as other\n"
                             "sub show\n  print arr(1).s; arr(2).s; arr(2).n\n  erase arr\nend sub\n");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Filled and erased by the one script: the heap as it should be after
    // the erase in the other.
    ASSERT_EQ(s.run(a, "fill"), 0u);
    ASSERT_EQ(s.run(a, "clear"), 0u);
    const std::size_t freeAfterErase = s.host.heapFreeBytes();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(s.run(a, "fill"), 0u);
        EXPECT_EQ(s.run(b, "show"), 0u);
        EXPECT_EQ(s.takeOutput(), "xy 5 \r\n");
        EXPECT_EQ(s.host.heapFreeBytes(), freeAfterErase) << "the erase frees the strings of the elements";
    }
}

TEST(PublicData, UnlinkedVariableOfAReplacedTypeGoesWithTheType)
{
    LinkedScripts s;
    ScriptModule* a = s.load("type t\n  a as integer\nend type\npublic v as t\nsub seta\n  v.a = 9\nend sub\n");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(s.run(a, "seta"), 0u);
    s.host.unload(a);
    ScriptModule* b = s.load("type t\n  b as long\nend type\npublic v as t\nsub show\n  print v.b\nend sub\n");
    ASSERT_NE(b, nullptr) << s.lastMessage();
    EXPECT_EQ(s.run(b, "show"), 0u);
    EXPECT_EQ(s.takeOutput(), " 0 \r\n");
}

// A module with one public object variable of the class.
ModuleBuilder objectVariable(const char* extension, const char* className, const char* variable)
{
    ModuleBuilder b;
    ImageClassEntry entry;
    if (extension) {
        entry.extensionIndex = b.name(extension);
        entry.classId = 5;
    }
    entry.name = className;
    std::uint16_t cls = b.objectClass(entry);
    b.image().publicVars.dataBytes = 4;
    b.image().publicVars.vars.push_back(VarDescriptor{0, TYPE_OBJECT, cls, 0, variable});
    procedure(b, "Main", 0, {1, 2}, [](Label) {});
    return b;
}

// Classes of extensions come from the host's loader; the test host's
// loader loads none, so a call of it for a class without an extension
// would refuse the link.
TEST(PublicData, ClassesWithoutAnExtensionNeedNoLoader)
{
    TestHost host;
    ModuleBuilder a = objectVariable(nullptr, "object", "o");
    ModuleBuilder b = objectVariable(nullptr, "Other", "p");
    EXPECT_NE(host.load(a), nullptr);
    EXPECT_NE(host.load(b), nullptr);
}

TEST(PublicData, ClassWhoseExtensionCannotBeLoadedIsRefused)
{
    TestHost host;
    ModuleBuilder b = objectVariable("Gadgets", "Thing", "t");
    int result = 0;
    EXPECT_EQ(host.load(b, &result), nullptr);
    EXPECT_EQ(result, 19);
    char text[64] = {};
    EXPECT_EQ(
        host.property(host.instance.get(), QL_INST_GET_LAST_MESSAGE, sizeof text, reinterpret_cast<intptr_t>(text)), 1);
    EXPECT_STREQ(text, "Can't find extension 'Gadgets'");
}

TEST(PublicData, NewStringSpaceMakesThePublicDataAgain)
{
    LinkedScripts s;
    ScriptModule* a = s.load(
        "public t as string\npublic n() as integer\n"
        "sub fill\n  t = \"old heap\"\n  redim n(3)\nend sub\n");
    ScriptModule* b = s.load(
        "public t as string\npublic n() as integer\n"
        "sub show\n  print \"[\"; t; \"]\"\n  print ubound(n)\nend sub\n");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(s.run(a, "fill"), 0u);
    ASSERT_EQ(s.host.property(s.host.instance.get(), QL_INST_SET_STRING_SPACE, 100000), 1);
    EXPECT_EQ(a->relinkResult, 0);
    EXPECT_EQ(s.publicData(a, 0), s.publicData(b, 0)) << "still one value";
    // The values start again from nothing: ubound of an array without
    // dimensions is an error.
    EXPECT_EQ(s.run(b, "show"), 9u);
    EXPECT_EQ(s.takeOutput(), "[]\r\n");
}

TEST(PublicData, UnloadingOneOfTheLinkedScriptsKeepsTheOthersVariable)
{
    LinkedScripts s;
    ScriptModule* a = s.load("public x as long\nsub show\n  print x\nend sub\n");
    ScriptModule* b = s.load("public x as long\nsub setx\n  x = 12\nend sub\n");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(s.run(b, "setx"), 0u);
    s.host.unload(b);
    EXPECT_EQ(s.run(a, "show"), 0u);
    EXPECT_EQ(s.takeOutput(), " 12 \r\n");
    // a still links x: another type is refused.
    int result = 0;
    EXPECT_EQ(s.load(declarations("public x as string\n"), &result), nullptr);
    EXPECT_EQ(result, 27);
    s.host.unload(a);
    EXPECT_NE(s.load(declarations("public x as string\n")), nullptr) << "no script links x any more";
}

}  // namespace
