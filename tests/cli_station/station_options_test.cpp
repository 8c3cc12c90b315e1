// The command line of braxo-cli station and its filter of the PCs that may
// connect.
#include "cli/station_options.h"

#include <gtest/gtest.h>

namespace bx::cli {
namespace {

// Packs the first octet as the most significant byte, the order `rangeHolds` is checked against.
uint32_t ip(int a, int b, int c, int d) {
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d);
}

// Octets and prefix lengths must be plain decimal without leading zeros, spaces, or empty or extra
// parts, and the prefix must be 0 to 32.
TEST(AddressFilter, RangesAreReadStrictly) {
    struct Case {
        const char* text;
        bool ok;
        const char* shown;  // formatAddressRange of the result
    };
    // The shown form clears host bits and writes /32 as a bare address.
    const Case cases[] = {
        {"10.0.0.5", true, "10.0.0.5"},
        {"192.168.1.0/24", true, "192.168.1.0/24"},
        {"192.168.1.77/24", true, "192.168.1.0/24"},  // host bits dropped
        {"0.0.0.0/0", true, "0.0.0.0/0"},
        {"10.1.2.3/32", true, "10.1.2.3"},
        {"255.255.255.255", true, "255.255.255.255"},
        {"10.0.0/8", false, nullptr},
        {"10.0.0.256", false, nullptr},
        {"10.0.0.05", false, nullptr},
        {" 10.0.0.5", false, nullptr},
        {"10.0.0.5/", false, nullptr},
        {"10.0.0.5/33", false, nullptr},
        {"10.0.0.5/-1", false, nullptr},
        {"10.0.0.5/8x", false, nullptr},
        {"10.0.0.5/008", false, nullptr},
        {"host.example", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        AddressRange r;
        EXPECT_EQ(parseAddressRange(c.text, &r), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(formatAddressRange(r), c.shown) << c.text;
        }
    }
}

// A range holds an address when their prefix bits agree, so /0 holds every address and an empty
// list holds none.
TEST(AddressFilter, HoldsTheAddressesOfItsNetworks) {
    AddressRange net, one, all;
    ASSERT_TRUE(parseAddressRange("192.168.1.0/24", &net));
    ASSERT_TRUE(parseAddressRange("10.0.0.5", &one));
    ASSERT_TRUE(parseAddressRange("0.0.0.0/0", &all));
    EXPECT_TRUE(rangeHolds(net, ip(192, 168, 1, 0)));
    EXPECT_TRUE(rangeHolds(net, ip(192, 168, 1, 255)));
    EXPECT_FALSE(rangeHolds(net, ip(192, 168, 2, 1)));
    EXPECT_TRUE(rangeHolds(one, ip(10, 0, 0, 5)));
    EXPECT_FALSE(rangeHolds(one, ip(10, 0, 0, 6)));
    EXPECT_TRUE(rangeHolds(all, ip(8, 8, 8, 8)));
    EXPECT_TRUE(anyRangeHolds({net, one}, ip(10, 0, 0, 5)));
    EXPECT_FALSE(anyRangeHolds({net, one}, ip(10, 0, 0, 4)));
    EXPECT_FALSE(anyRangeHolds({}, ip(10, 0, 0, 5)));
}

struct Parsed {
    bool ok = false;
    StationOptions options;
    std::string problem;
};

Parsed parse(std::vector<std::string> args) {
    // The word station goes ahead of the options as the first argument. `argv` points into the
    // strings of `args`, which outlive the call.
    args.insert(args.begin(), "station");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    p.ok = parseStationOptions(int(argv.size()), argv.data(), &p.options, &p.problem);
    return p;
}

TEST(StationOptions, TakesItsOptions) {
    // --accept-from may repeat, and its ranges are kept in the order given.
    Parsed p = parse({"--name", "线体3", "--server", "10.0.0.1", "--accept-from", "10.0.0.1",
                      "--accept-from", "192.168.5.0/24"});
    ASSERT_TRUE(p.ok) << p.problem;
    EXPECT_EQ(p.options.name, "线体3");
    EXPECT_EQ(p.options.server, "10.0.0.1");
    ASSERT_EQ(p.options.acceptFrom.size(), 2u);
    EXPECT_EQ(formatAddressRange(p.options.acceptFrom[1]), "192.168.5.0/24");
    EXPECT_FALSE(p.options.acceptAny);

    p = parse({"--accept-any"});
    ASSERT_TRUE(p.ok) << p.problem;
    EXPECT_TRUE(p.options.acceptAny);
    // Name and server stay empty when they are not given.
    EXPECT_EQ(p.options.name, "");
    EXPECT_EQ(p.options.server, "");
    EXPECT_TRUE(parse({"--help"}).options.help);
}

TEST(StationOptions, RefusalsNameTheArgument) {
    const std::string longName(128, 'x');
    struct Case {
        std::vector<std::string> args;
        const char* problem;
    };
    // Every refusal names the offending option and value. A name's control characters are shown
    // escaped, and --server takes one dotted address without /BITS.
    const Case cases[] = {
        {{}, "give --accept-from ADDR[/BITS] (repeatable) or --accept-any"},
        {{"--name", "a"}, "--accept-any"},
        {{"--accept-any", "--accept-from", "10.0.0.1"}, "exclude each other"},
        {{"--accept-from", "10.0.0/8"}, "--accept-from 10.0.0/8: not ADDR or ADDR/BITS"},
        {{"--accept-from", "10.0.0.1/40"}, "--accept-from 10.0.0.1/40:"},
        {{"--accept-from"}, "--accept-from needs a value"},
        {{"--accept-any", "--server", "10.0.0"}, "--server 10.0.0: not a dotted IPv4 address"},
        {{"--accept-any", "--server", "10.0.0.0/8"}, "--server 10.0.0.0/8:"},
        {{"--accept-any", "--name", ""}, "--name: the name is empty"},
        {{"--accept-any", "--name", longName}, "longer than 127 bytes in GBK"},
        {{"--accept-any", "--name", "a\nb"}, "--name a\\x0Ab: control characters"},
        {{"--accept-any", "--port", "1"}, "unknown option --port"},
        {{"--accept-any", "extra"}, "unexpected argument extra"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.problem;
        EXPECT_NE(p.problem.find(c.problem), std::string::npos)
            << "wanted: " << c.problem << "\ngot: " << p.problem;
    }
    // 127 bytes in GBK: 63 Chinese characters and one ASCII byte.
    std::string fits;
    for (int i = 0; i < 63; ++i) fits += "线";
    EXPECT_TRUE(parse({"--accept-any", "--name", fits + "x"}).ok);
    EXPECT_FALSE(parse({"--accept-any", "--name", fits + "xy"}).ok);
}

}  // namespace
}  // namespace bx::cli
