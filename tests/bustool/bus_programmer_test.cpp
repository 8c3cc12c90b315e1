// The simulated programmers: what the window and nelvo-cli tests rely on.
#include "bus/bus_programmer.h"

#include <gtest/gtest.h>

#include "bustool/bus_frame.h"

namespace bx::bussim {
namespace {

using namespace bx::bus;

// Builds a request through buildBusFrame and dereferences the result, so every frame these tests
// make must be one that buildBusFrame accepts.
Bytes request(uint8_t address, uint8_t command, Bytes payload = {}) {
    return *buildBusFrame(address, command, payload.data(), payload.size());
}

TEST(BusModel, ProgrammingRunsThroughItsStagesAndCountsUp) {
    SimProgrammer p;
    p.address = 4;
    p.counter = 255;
    // The expectations read the second argument as the programming time: a status read at bus time
    // 500 reports 50 in byte 5, and one at 1000 reports 100. The counter in byte 7 only moves at
    // the end, where 255 + 1 gives 0.
    BusModel bus({p}, 1000);
    unsigned slow = 0;
    std::optional<Bytes> a = bus.handle(request(4, kCmdStartProgramming), 0, &slow);
    ASSERT_TRUE(a);
    // Byte 2 of an answer carries the command, as it does in a request.
    EXPECT_EQ((*a)[2], kCmdStartProgramming);
    EXPECT_EQ((*a)[7], 255);
    a = bus.handle(request(4, kCmdReadStatus), 500, &slow);
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)[5], 50);
    EXPECT_EQ((*a)[6], 2);  // CODE_NEW_BLOCK
    EXPECT_EQ((*a)[7], 255);
    a = bus.handle(request(4, kCmdReadStatus), 1000, &slow);
    EXPECT_EQ((*a)[5], 100);
    EXPECT_EQ((*a)[6], 12);
    EXPECT_EQ((*a)[7], 0);  // the counter wraps like a byte
}

TEST(BusModel, AnswersOnlyWellFormedFramesForItsAddress) {
    BusModel bus({SimProgrammer{}}, 100);
    unsigned slow = 0;
    // A default SimProgrammer answers at address 1; no programmer sits at address 2, so that
    // request gets no answer.
    EXPECT_TRUE(bus.handle(request(1, kCmdCodeSum), 0, &slow));
    EXPECT_FALSE(bus.handle(request(2, kCmdCodeSum), 0, &slow));
    Bytes garbled = request(1, kCmdCodeSum);
    // One corrupted byte, or one byte cut from the end, makes the frame ill-formed, and an
    // ill-formed frame gets no answer at all.
    garbled[3] ^= 1;
    EXPECT_FALSE(bus.handle(garbled, 0, &slow));
    Bytes cut = request(1, kCmdUpdateId, {1, 2});
    cut.pop_back();
    EXPECT_FALSE(bus.handle(cut, 0, &slow));
    // A set-ID payload whose length field disagrees with its bytes is refused.
    const std::optional<Bytes> a =
        bus.handle(request(1, kCmdSetId, setIdPayload(5, 0, {1, 2})), 0, &slow);
    // The refusal still comes as an answer, but its command byte is not kCmdSetId and the ID stays
    // unset.
    ASSERT_TRUE(a);
    EXPECT_NE((*a)[2], kCmdSetId);
    EXPECT_FALSE(bus.programmers()[0].idSet);
}

TEST(BusModel, BroadcastStartsEveryoneWithoutAnswer) {
    SimProgrammer a, b;
    b.address = 2;
    BusModel bus({a, b}, 100);
    unsigned slow = 0;
    // Address 255 reaches every programmer and none of them answers, so handle returns nothing
    // even though both start.
    EXPECT_FALSE(bus.handle(request(255, kCmdStartProgramming), 0, &slow));
    EXPECT_TRUE(bus.programmers()[0].programming);
    EXPECT_TRUE(bus.programmers()[1].programming);
}

TEST(ParseProgrammer, Descriptions) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"3", true},
        {"3,model=X,file=a.hex,counter=9,sum=BEEF,target-sum=12345,end=15,slow=50", true},
        {"3,fault=silent+short", true},
        {"0", false},
        {"255", false},
        {"3,counter=256", false},
        {"3,fault=odd", false},
        {"3,colour=red", false},
        {"", false},
    };
    // Refused here: address 0 or 255, a counter past a byte, an unknown fault or key, and empty
    // text. Faults are joined with '+', and why carries the reason printed on a mismatch.
    for (const auto& c : cases) {
        SimProgrammer p;
        std::string why;
        EXPECT_EQ(parseProgrammer(c.text, &p, &why), c.ok) << c.text << ": " << why;
    }
    SimProgrammer p;
    std::string why;
    // sum is read as hex, so BEEF gives 0xBEEF, while end=15 gives 15.
    ASSERT_TRUE(parseProgrammer("7,sum=BEEF,fault=no-file-name,end=15", &p, &why));
    EXPECT_EQ(p.address, 7);
    EXPECT_EQ(p.codeSum, 0xBEEFu);
    EXPECT_EQ(p.endStatus, 15);
    EXPECT_TRUE(p.faults.noFileName);
}

}  // namespace
}  // namespace bx::bussim
