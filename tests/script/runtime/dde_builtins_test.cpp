// DDE conversations with servers registered in the process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "builtin_fixture.h"
#include "include/quil_dde.h"
#include "script/runtime/script_services.h"

namespace {

using testing_support::BuiltinFixture;

// Drives the script runtime's DDE built-ins by routine number against servers registered in the
// test process. A FakeServer registers its callbacks with its own address as the user value, so a
// transaction started through the fixture lands back in that object, which records the bytes of
// commands and pokes and picks the status. The fixture attaches fresh services to the runtime
// state for each test and turns results into plain ints and strings. A conversation starts with
// initiate, and later calls name the channel it returned.
enum DdeRoutine : unsigned {
    R_EXECUTE = 60,
    R_INITIATE = 125,
    R_POKE = 126,
    R_REQUEST = 127,
    R_TERMINATE = 128,
    R_TERMINATE_ALL = 129,
    R_TIMEOUT = 176,
    R_SEND = 350,
};

// A server that records what it is sent and answers after `delayMs`.
struct FakeServer {
    std::string application;
    std::string topic;
    std::uint32_t delayMs = 0;
    std::int32_t status = QL_DDE_OK;
    std::string answer;
    bool answers = true;
    std::vector<std::string> received;  // "execute:<bytes>", "poke:<item>=<bytes>"
    std::uint32_t id = 0;

    // The callbacks get this object's address back as their user value, so the object must stay
    // where it is until the destructor unregisters it. That is why copying is deleted.
    FakeServer(std::string app, std::string tp) : application(std::move(app)), topic(std::move(tp))
    {
        QlDdeServer record{
            application.c_str(), topic.c_str(), reinterpret_cast<intptr_t>(this), execute, poke, request};
        id = qlRegisterDdeServer(&record);
    }
    ~FakeServer() { qlUnregisterDdeServer(id); }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    static FakeServer& of(intptr_t user) { return *reinterpret_cast<FakeServer*>(user); }
    // Nothing sleeps: the delay is just compared with the time-out offered. A delay of 1000
    // against 500 gives QL_DDE_TIMEOUT; against 1000 or more it gives the chosen status.
    std::int32_t outcome(std::uint32_t timeoutMs) const { return delayMs > timeoutMs ? QL_DDE_TIMEOUT : status; }

    // Records before choosing the outcome, so a command that fails is still in received. The size
    // ends the text, which keeps a NUL inside it.
    static std::int32_t execute(intptr_t user, const char* command, std::uint32_t size, std::uint32_t timeoutMs)
    {
        of(user).received.push_back("execute:" + std::string(command, size));
        return of(user).outcome(timeoutMs);
    }
    static std::int32_t poke(intptr_t user, const char* item, const char* data, std::uint32_t size,
                             std::uint32_t timeoutMs)
    {
        of(user).received.push_back("poke:" + std::string(item) + "=" + std::string(data, size));
        return of(user).outcome(timeoutMs);
    }
    // With answers false the out-parameters stay as the caller set them, while the status can
    // still be QL_DDE_OK. The data points into answer, so it holds while the server lives and
    // answer is unchanged.
    static std::int32_t request(intptr_t user, const char*, std::uint32_t timeoutMs, const char** data,
                                std::uint32_t* size)
    {
        FakeServer& s = of(user);
        if (s.answers) {
            *data = s.answer.data();
            *size = static_cast<std::uint32_t>(s.answer.size());
        }
        return s.outcome(timeoutMs);
    }
};

class DdeBuiltins : public BuiltinFixture {
protected:
    // The default initializer of services runs before this body, although the member is declared
    // last.
    DdeBuiltins() { st.services = services; }
    ~DdeBuiltins() override { runtime::freeScriptServices(services); }

    // ddeinitiate: the channel number, or the error + 100000.
    int initiate(const std::string& application, const std::string& topic)
    {
        std::uint16_t out = result();
        // The offset keeps errors apart from channel numbers, which end at 10: error 282 comes
        // back as 100282.
        if (unsigned e = callFunction(R_INITIATE, out, {stringArg(application), stringArg(topic)}))
            return 100000 + static_cast<int>(e);
        return intAt(out);
    }
    unsigned execute(std::int16_t channel, const std::string& command)
    {
        return call(R_EXECUTE, {intArg(channel), stringArg(command)}, 2);
    }
    std::string request(std::int16_t channel, const std::string& item)
    {
        std::uint16_t out = result();
        if (unsigned e = callFunction(R_REQUEST, out, {intArg(channel), stringArg(item)}))
            return "<error " + std::to_string(e) + ">";
        std::string s = stringAt(out);
        // The text has been copied into s, so the runtime string can be released here.
        freeStringAt(out);
        return s;
    }

    runtime::ScriptServices* services = runtime::newScriptServices();
};

TEST_F(DdeBuiltins, InitiateNeedsExactlyOneServer)
{
    EXPECT_EQ(initiate("Tally", "Day1"), 100282);
    FakeServer one("Tally", "Day1");
    FakeServer two("Tally", "Day2");
    FakeServer twin("TALLY", "day2");
    // The failed attempt above used up no channel, so the first success gets number 1.
    EXPECT_EQ(initiate("tally", "DAY1"), 1);
    // Names compare without case, so both two and twin match and the request is ambiguous.
    EXPECT_EQ(initiate("Tally", "Day2"), 100283);
    // A prefix of a topic is no match.
    EXPECT_EQ(initiate("Tally", "Day"), 100282);
}

TEST_F(DdeBuiltins, TenChannelsAtMostAndOnlyOpenOnesAreUsable)
{
    FakeServer server("App", "Topic");
    for (int n = 1; n <= 10; ++n) ASSERT_EQ(initiate("App", "Topic"), n);
    EXPECT_EQ(initiate("App", "Topic"), 100281);
    EXPECT_EQ(call(R_TERMINATE, {intArg(4)}, 1), 0u);
    // Channel 4 was closed just above, so it fails like the numbers outside 1 to 10.
    for (std::int16_t bad : {0, 11, 4, -1}) EXPECT_EQ(execute(bad, "x"), 806u) << bad;
    EXPECT_EQ(initiate("App", "Topic"), 4);  // the first free entry
    EXPECT_EQ(call(R_TERMINATE_ALL, {}, 0), 0u);
    EXPECT_EQ(execute(1, "x"), 806u);
    EXPECT_EQ(call(R_TERMINATE, {intArg(1)}, 1), 806u);
}

TEST_F(DdeBuiltins, TransactionsCarryTheTextWithItsNul)
{
    FakeServer server("App", "Topic");
    server.answer = std::string("abc\0", 4);
    ASSERT_EQ(initiate("App", "Topic"), 1);
    EXPECT_EQ(execute(1, "[go]"), 0u);
    EXPECT_EQ(call(R_POKE, {intArg(1), stringArg("cell"), stringArg("42")}, 3), 0u);
    EXPECT_EQ(request(1, "cell"), std::string("abc\0", 4));
    server.answers = false;
    // The status is still QL_DDE_OK, so a request without data yields an empty string, not an
    // error.
    EXPECT_EQ(request(1, "cell"), "");
    // Send takes names in place of a channel and reaches the server as a poke.
    EXPECT_EQ(call(R_SEND, {stringArg("App"), stringArg("Topic"), stringArg("item"), stringArg("v")}, 4), 0u);
    EXPECT_EQ(call(R_SEND, {stringArg("None"), stringArg("Topic"), stringArg("item"), stringArg("v")}, 4), 282u);
    // The explicit lengths keep the final NUL, which a plain literal would lose: 8 for "execute:",
    // 4 for "[go]" and 1 for the NUL make 13.
    EXPECT_EQ(server.received,
              (std::vector<std::string>{std::string("execute:[go]\0", 13), std::string("poke:cell=42\0", 13),
                                        std::string("poke:item=v\0", 12)}));
}

TEST_F(DdeBuiltins, ServerFailuresBecomeRuntimeErrorsAndTheConversationStays)
{
    FakeServer server("App", "Topic");
    ASSERT_EQ(initiate("App", "Topic"), 1);
    struct Case {
        std::int32_t status;
        unsigned error;
    } cases[] = {
        {QL_DDE_TIMEOUT, 286},
        {QL_DDE_BUSY, 288},
        {QL_DDE_LOW_MEMORY, 7},
        {QL_DDE_NO_CONVERSATION, 292},
        {QL_DDE_POST_FAILED, 295},
        {QL_DDE_SERVER_DIED, 291},
        {QL_DDE_REFUSED, 285},
        {99, 285},
        {QL_DDE_OK, 0},
    };
    // One channel serves all the cases. The last one, QL_DDE_OK, can succeed only if the failures
    // before it left the conversation open.
    for (const Case& c : cases) {
        server.status = c.status;
        EXPECT_EQ(execute(1, "x"), c.error) << c.status;
    }
}

TEST_F(DdeBuiltins, TheTimeOutIsTheRunsAndAServerThatQuitFails)
{
    FakeServer slow("Slow", "Topic");
    slow.delayMs = 1000;
    slow.answer = "late";
    ASSERT_EQ(initiate("Slow", "Topic"), 1);
    EXPECT_EQ(request(1, "item"), "late");  // within the default of 10 seconds
    // The new limit of 500 applies to the conversation already open, so the same delay of 1000 now
    // fails.
    ASSERT_EQ(call(R_TIMEOUT, {longArg(500)}, 1), 0u);
    EXPECT_EQ(request(1, "item"), "<error 286>");

    auto gone = std::make_unique<FakeServer>("Gone", "Topic");
    ASSERT_EQ(initiate("Gone", "Topic"), 2);
    // Unregisters the server while channel 2 is still open; the next transaction reports the same
    // error as QL_DDE_SERVER_DIED.
    gone.reset();
    EXPECT_EQ(execute(2, "x"), 291u);
}

TEST_F(DdeBuiltins, TheEndStatementClosesTheRunsConversations)
{
    FakeServer server("App", "Topic");
    ASSERT_EQ(initiate("App", "Topic"), 1);
    runtime::vmEndServices(&st);
    EXPECT_EQ(execute(1, "x"), 806u);
    // Getting channel 1 again shows that the entry was freed and that the services still work
    // afterwards.
    EXPECT_EQ(initiate("App", "Topic"), 1);
}

}  // namespace
