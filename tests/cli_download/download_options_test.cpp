// The command line of braxo-cli download: what it takes and what it refuses
// before anything is read or sent.
#include "cli/download_options.h"

#include <gtest/gtest.h>

#include <cstring>

namespace bx::cli {
namespace {

// The outcome of one parse: ok, the options filled in and the problem text when refused.
struct Parsed {
    bool ok = false;
    DownloadOptions options;
    std::string problem;
};

// "download" is put first as the subcommand. argv points into args' strings, which stay alive
// until the parse returns; the count is passed instead of ending argv with a null pointer.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "download");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    p.ok = parseDownloadOptions(int(argv.size()), argv.data(), &p.options, &p.problem);
    return p;
}

TEST(DownloadOptions, TakesEveryOption) {
    Parsed p = parse({"--chip", "UPD78F0500", "--params", "saved.dats", "--limit", "100", "--fill",
                      "ab", "-d", "2", "a.hex", "b.bin@8000"});
    ASSERT_TRUE(p.ok) << p.problem;
    EXPECT_EQ(p.options.model, "UPD78F0500");
    EXPECT_EQ(p.options.paramsFile, "saved.dats");
    EXPECT_EQ(p.options.limit, 100u);
    EXPECT_TRUE(p.options.fillOn);
    EXPECT_EQ(p.options.fillText, "ab");
    EXPECT_EQ(p.options.device, "2");
    EXPECT_EQ(p.options.files, (std::vector<std::string>{"a.hex", "b.bin@8000"}));
    EXPECT_EQ(p.options.customId.enabled, 0u);

    // -d also takes its value attached. Without --limit or --fill, the limit is kNoLimit and fill
    // is off.
    p = parse({"--chip", "X", "-d53494D", "a.hex"});
    ASSERT_TRUE(p.ok) << p.problem;
    EXPECT_EQ(p.options.device, "53494D");
    EXPECT_EQ(p.options.limit, codedata::kNoLimit);
    EXPECT_FALSE(p.options.fillOn);
}

TEST(DownloadOptions, SeveralProgrammersAndTheirStride) {
    Parsed p = parse({"--chip", "X", "--id", "01", "--id-length", "1", "--id-address", "0",
                      "--id-stride", "4294967295", "-d", "all", "a.hex"});
    ASSERT_TRUE(p.ok) << p.problem;
    // The largest stride, 2^32 - 1, is taken, and a stride left out stays 0.
    EXPECT_EQ(p.options.idStride, 4294967295u);
    EXPECT_EQ(parse({"--chip", "X", "a.hex"}).options.idStride, 0u);
    // Any comma or "all" names several programmers. A single number, a single prefix or an empty
    // selector does not.
    for (const auto& [selector, several] :
         {std::pair{"all", true}, std::pair{"1,3", true}, std::pair{"53494D,AB00", true},
          std::pair{"1", false}, std::pair{"53494D", false}, std::pair{"", false}})
        EXPECT_EQ(namesSeveralDevices(selector), several) << selector;
}

TEST(DownloadOptions, LimitIsTakenModulo2To32) {
    EXPECT_EQ(parse({"--chip", "X", "--limit", "4294967295", "a.hex"}).options.limit, 0xFFFFFFFFu);
    // 4294967296 is 2^32, so it wraps to 0.
    EXPECT_EQ(parse({"--chip", "X", "--limit", "4294967296", "a.hex"}).options.limit, 0u);
}

TEST(DownloadOptions, CustomIdAsThePageMakesIt) {
    Parsed manual =
        parse({"--chip", "X", "--id", "0001", "--id-length", "4", "--id-address", "1f00", "a.hex"});
    ASSERT_TRUE(manual.ok) << manual.problem;
    const codedata::CustomIdSettings& m = manual.options.customId;
    EXPECT_EQ(m.enabled, 1u);
    EXPECT_EQ(m.mode, uint32_t(codedata::CustomIdManual));
    EXPECT_EQ(m.length, 4u);
    EXPECT_EQ(m.address, 0x1F00u);
    // "0001" fills the first two value bytes, and the rest of the 4-byte length stays zero. The
    // address is accepted in lower case.
    EXPECT_EQ(std::vector<uint8_t>(m.value, m.value + 4), (std::vector<uint8_t>{0, 1, 0, 0}));

    Parsed marker = parse(
        {"--chip", "X", "--id", "A1B2C3", "--id-length", "2", "--id-marker", "序号", "a.hex"});
    ASSERT_TRUE(marker.ok) << marker.problem;
    const codedata::CustomIdSettings& k = marker.options.customId;
    EXPECT_EQ(k.mode, uint32_t(codedata::CustomIdMarker));
    EXPECT_EQ(k.length, 2u);
    // The value keeps all three hex bytes given, even though the ID length is 2.
    EXPECT_EQ(std::vector<uint8_t>(k.value, k.value + 3), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}));
    // The marker is searched as its GBK bytes.
    EXPECT_EQ(k.markerLength, 4u);
    EXPECT_EQ(std::string(k.marker), "\xD0\xF2\xBA\xC5");
}

TEST(DownloadOptions, RefusesWhatCannotBeRight) {
    // 64 bytes is one more than the 63 a marker may have.
    const std::string tooLongMarker(64, 'm');
    struct Case {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"a.hex"}, "--chip MODEL is needed"},
        {{"--chip", "X"}, "no code file given"},
        {{"--chip"}, "--chip needs a value"},
        {{"--chip", "X", "--speed", "a.hex"}, "unknown option --speed"},
        {{"--chip", "X", "--limit", "", "a.hex"}, "请输入限制次数!!"},
        {{"--chip", "X", "--limit", "-5", "a.hex"}, "限制次数输入有误!!"},
        {{"--chip", "X", "--fill", "", "a.hex"}, "--fill"},
        {{"--chip", "X", "--fill", "GG", "a.hex"}, "--fill GG"},
        {{"--chip", "X", "--id-length", "4", "a.hex"}, "need --id"},
        {{"--chip", "X", "--id", "", "--id-length", "4", "--id-address", "0", "a.hex"},
         "安全ID初值未填写"},
        {{"--chip", "X", "--id", "12G4", "--id-length", "4", "--id-address", "0", "a.hex"},
         "请输入16进制数!!"},
        {{"--chip", "X", "--id", "123", "--id-length", "4", "--id-address", "0", "a.hex"},
         "长度必须为2的整数倍"},
        {{"--chip", "X", "--id", std::string(50, '1'), "--id-length", "4", "--id-address", "0",
          "a.hex"},
         "at most 24 bytes"},
        {{"--chip", "X", "--id", "01", "--id-address", "0", "a.hex"}, "--id-length N"},
        {{"--chip", "X", "--id", "01", "--id-length", "25", "--id-address", "0", "a.hex"}, "1-24"},
        {{"--chip", "X", "--id", "01", "--id-length", "0", "--id-address", "0", "a.hex"}, "1-24"},
        {{"--chip", "X", "--id", "01", "--id-length", "1", "a.hex"}, "either"},
        {{"--chip", "X", "--id", "01", "--id-length", "1", "--id-address", "0", "--id-marker", "M",
          "a.hex"},
         "either"},
        {{"--chip", "X", "--id", "01", "--id-length", "1", "--id-address", "x1", "a.hex"},
         "请输入16进制数!!"},
        {{"--chip", "X", "--id", "01", "--id-length", "1", "--id-address", "123456789", "a.hex"},
         "at most 8"},
        {{"--chip", "X", "--id", "01", "--id-length", "1", "--id-marker", "", "a.hex"},
         "未设置查找标识"},
        {{"--chip", "X", "--id", "01", "--id-length", "1", "--id-marker", tooLongMarker, "a.hex"},
         "longer than 63 bytes"},
        {{"--chip", "X", "--id-stride", "5", "a.hex"}, "--id-stride needs --id"},
        {{"--chip", "X", "--id", "01", "--id-length", "1", "--id-address", "0", "--id-stride", "0",
          "a.hex"},
         "--id-stride 0: not a count of 1-4294967295"},
        {{"--chip", "X", "--id", "01", "--id-length", "1", "--id-address", "0", "--id-stride",
          "4294967296", "a.hex"},
         "not a count"},
        {{"--chip", "X", "--id", "01", "--id-length", "1", "--id-address", "0", "--id-stride", "-1",
          "a.hex"},
         "not a count"},
        {{"--chip", "X", "--id", "01", "--id-length", "1", "--id-address", "0", "--id-stride",
          "1e3", "a.hex"},
         "not a count"},
    };
    // Each case must be refused, with a problem that contains the expected text.
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.problem;
        EXPECT_NE(p.problem.find(c.problem), std::string::npos) << p.problem;
    }
}

}  // namespace
}  // namespace bx::cli

namespace bx::cli {
namespace {

TEST(DownloadOptions, RemoteTakesANameOrAnAddressAndOneProgrammer) {
    struct Case {
        std::vector<std::string> args;
        const char* remote;   // expected value when taken
        const char* problem;  // part of the problem when refused
    };
    const Case cases[] = {
        {{"--remote", "10.0.0.7"}, "10.0.0.7", nullptr},
        {{"--remote", "线体A", "-d", "2"}, "线体A", nullptr},
        {{"--remote", "line 3", "-d", "53494D"}, "line 3", nullptr},
        {{"--remote", ""}, nullptr, "--remote needs a client name or IPv4 address"},
        {{"--remote", "a\tb"}, nullptr, "control characters"},
        {{"--remote"}, nullptr, "--remote needs a value"},
        {{"--remote", "x", "-d", "all"}, nullptr, "--remote drives one programmer"},
        {{"-d", "1,2", "--remote", "x"}, nullptr, "--remote drives one programmer"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--chip", "X"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Cases with a value get the code file last. A bare "--remote" gets it first, so --remote
        // ends the command line without a value.
        if (c.args.size() > 1)
            args.push_back("a.hex");
        else
            args.insert(args.begin(), "a.hex");
        const Parsed p = parse(args);
        // Names the case by its first one or two arguments in any failure report.
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
        if (c.remote) {
            ASSERT_TRUE(p.ok) << p.problem;
            EXPECT_EQ(p.options.remote, c.remote);
        } else {
            EXPECT_FALSE(p.ok);
            EXPECT_NE(p.problem.find(c.problem), std::string::npos) << p.problem;
        }
    }
    // Without --remote the option stays empty.
    EXPECT_EQ(parse({"--chip", "X", "a.hex"}).options.remote, "");
}

}  // namespace
}  // namespace bx::cli
