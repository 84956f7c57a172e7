// Trace switches and the lines they print.
#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// Switches are global and toggle, so the fixture has to put each one back before the next test
// starts.
class Trace : public ResourceTest {
protected:
    void TearDown() override
    {
        // Setting a switch that is on turns it off. The loop starts at 1 because 0 dumps the
        // handle table instead of toggling. It runs before the base teardown, so closing files
        // there prints no trace.
        for (int n = 1; n < TRACE_SWITCH_BITS; ++n)
            if (traceSwitch(n)) setDebugSwitch(std::to_string(n).c_str());
        ResourceTest::TearDown();
    }

    // Returns what the body prints to stdout. GoogleTest allows one stdout capture at a time, so
    // bodies must not call output themselves.
    template <typename Body>
    std::string output(Body body)
    {
        testing::internal::CaptureStdout();
        body();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(Trace, SwitchesToggleByNumber)
{
    EXPECT_FALSE(traceSwitch(5));
    setDebugSwitch("5");
    EXPECT_TRUE(traceSwitch(5));
    setDebugSwitch("5");
    EXPECT_FALSE(traceSwitch(5));
    // 320 is one past the highest switch, 319, and the twenty nines do not fit in 64 bits. After
    // each text all switches are checked, so a number that wrapped round to some other switch
    // would be noticed.
    for (const char* text : {"320", "-3", "abc", "", "99999999999999999999"}) {
        setDebugSwitch(text);
        for (int n = 0; n < TRACE_SWITCH_BITS; ++n) EXPECT_FALSE(traceSwitch(n)) << text;
    }
    // A leading number counts.
    setDebugSwitch("319 and more");
    EXPECT_TRUE(traceSwitch(319));
}

TEST_F(Trace, LinesOfASmallSession)
{
    // The %s in the name must come out unchanged in the fopen and fclose lines, which shows that
    // names are printed as data and not used as a format.
    std::string p = create("t%s.rsc");
    // Switched on after the file is made, so the lines of its creation stay out of the comparison.
    for (int n = 1; n <= 10; ++n) setDebugSwitch(std::to_string(n).c_str());
    std::string lines = output([&] {
        std::int32_t h = open(p);
        // Opening the same path again yields the same handle and adds a use. The first close
        // therefore only takes that use away, and the second one closes the stream.
        open(p);
        add(h, 5, "data");
        void* data = load(h, TYPE_TEST, 5);
        freeResource(data);
        deleteResourceById(h, TYPE_TEST, 5);
        closeFile(h);
        closeFile(h);
    });
    const std::string expected =
        "DBG3 - fopen              - filename = " + p + "\n"
        "DBG1 - openFile           - rfHandle =   1, mode = 0x00000001\n"
        "DBG1 - openFile (dup   1) - rfHandle =   1, mode = 0x00000001\n"
        "DBG8 - add                - fH =   1, t = 0x54455354, id = 5, alias = NULL\n"
        "DBG5 - load               - fH =   1, t = 0x54455354, id = 5, alias = (NULL)\n"
        "DBG6 - free               - fH =   1, t = 0x54455354, id = 5, remaining = 0\n"
        "DBG10- compress (add rec) - fileOffset=  340, size=4\n"
        "DBG9 - delete             - fH =   1, t = 0x54455354, id = 5, alias = NULL\n"
        "DBG2 - closeFile(app dup) - rfHandle =   1\n"
        "DBG4 - fclose             - filename = " + p + "\n"
        "DBG2 - closeFile          - rfHandle =   1\n";
    // The whole text is compared, so order counts: delete prints the freed range, 4 bytes at 340,
    // before its own line, and fclose comes before the closeFile line it belongs to.
    EXPECT_EQ(lines, expected);
}

TEST_F(Trace, CompressionLines)
{
    std::string p = create("c.rsc");
    std::int32_t h = open(p);
    // The two texts are stored at 340 and 344, four bytes each. Deleting the first frees 340..343,
    // and at close the text of resource 2 is moved by those 4 bytes, as the last expected line
    // shows.
    add(h, 1, "aaaa");
    add(h, 2, "bbbb");
    closeFile(h);
    h = open(p);
    // Only switch 10 is on, and only after the reopen, so the lines cover the delete and the
    // compaction at close. The free ranges are worked through from the highest offset down: 412,
    // 348, 340.
    setDebugSwitch("10");
    std::string lines = output([&] {
        deleteResourceById(h, TYPE_TEST, 1);
        closeFile(h);
    });
    const std::string expected =
        "DBG10- compress (add rec) - fileOffset=  348, size=64\n"
        "DBG10- compress (add rec) - fileOffset=  340, size=4\n"
        "DBG10- compress (add rec) - fileOffset=  412, size=24\n"
        "DBG10- compress           - rfHandle =  1, typeId = 0x54455354\n"
        "DBG10- compress (cmp rec) - offset =   412, size =   24\n"
        "DBG10- compress (tbl off) - offset =   436\n"
        "DBG10- compress (rsc rng) - fileOffset=  436, adjust=24\n"
        "DBG10- compress (cmp rec) - offset =   348, size =   64\n"
        "DBG10- compress (tbl off) - offset =   412\n"
        "DBG10- compress (rsc rng) - fileOffset=  412, adjust=64\n"
        "DBG10- compress (cmp rec) - offset =   340, size =    4\n"
        "DBG10- compress (tbl off) - offset =   348\n"
        "DBG10- compress (rsc rng) - fileOffset=  348, adjust=4\n"
        "DBG10- compress (cmp rec) - offset =   412, size =   24\n"
        "DBG10- compress (cmp rec) - offset =   348, size =   64\n"
        "DBG10- compress (cmp rec) - offset =   340, size =    4\n"
        "DBG10- compress (rsc dat) - rscId=  2, fileOffset=  344, adjust=4\n";
    EXPECT_EQ(lines, expected);
    // The moved data must still be found through the directory after compaction.
    h = open(p, 0);
    EXPECT_EQ(loadText(h, 2), "bbbb");
}

TEST_F(Trace, DormantAndReactivatedFiles)
{
    std::vector<std::int32_t> handles;
    // Twelve files keep their streams open. One more open closes the stream of the oldest, f0,
    // while its handle stays valid.
    for (int i = 0; i < 12; ++i) handles.push_back(open(create("f" + std::to_string(i) + ".rsc"), 0));
    std::string last = create("last.rsc");
    setDebugSwitch("3");
    setDebugSwitch("4");
    std::string lines = output([&] { open(last, 0); });
    EXPECT_EQ(lines, "DBG4 - fclose (DORMANT)   - filename = " + path("f0.rsc") +
                         "\nDBG3 - fopen              - filename = " + last + "\n");
    // Asking for the stream of f0 opens it again, and f1, now the oldest, goes dormant in its
    // place.
    lines = output([&] { fileStream(handles[0]); });
    EXPECT_EQ(lines, "DBG4 - fclose (DORMANT)   - filename = " + path("f1.rsc") +
                         "\nDBG3 - fopen (REACTIVATE) - filename = " + path("f0.rsc") + "\n");
}

TEST_F(Trace, SwitchZeroDumpsTheHandleTable)
{
    std::string a = create("a.rsc");
    std::int32_t h = open(a, RF_MODE_STUB);
    // The second open shares the first handle, so the dump shows one active row with a use count
    // of 2, and the mode and stub mark from the first open.
    open(a, 0);
    std::string lines = output([] { setDebugSwitch("0"); });
    std::string expected = " 1 - FH_ACTIVE     - (r+b) - #=02 - (" + a + ")(stub)\n";
    // Row numbers are padded to two columns, so only 10 goes without the leading blank.
    for (int n = 2; n <= 10; ++n) expected += (n < 10 ? " " : "") + std::to_string(n) + " - FH_NOT_IN_USE\n";
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(checkHandle(h), RSC_OK);
}

}  // namespace
