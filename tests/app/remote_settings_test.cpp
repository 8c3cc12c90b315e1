/*
 * Tests the parsing and rewriting of the two remote settings lines, an address and a customer
 * name, each written as KEY=[value] in a settings text. `isDottedIpv4` is checked alone first.
 * `parseRemoteSettings` reads the values back, and `rewriteRemoteSettings` must produce text that
 * the parser reads back unchanged. Most rewrite cases re-parse their output to prove this round
 * trip.
 */
#include "app/remote_settings.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace bx::app {
namespace {

TEST(DottedIpv4, AcceptsAndRejects) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.1.10", true},    {"0.0.0.0", true},
        {"255.255.255.255", true}, {" 10 . 0 .0. 1 ", true},
        {"10.0.0.1\r", true},      {"10.0.0.1 \r", true},
        {"192.168.1.256", false},                         // group above 255
        {"300.1.1.1", false},      {"192.168.1", false},  // three groups
        {"1.2.3.4.5", false},      {"1..2.3", false},
        {"1.2.3.", false},         {"1234.1.1.1", false},    // four digits
        {"1.2.3.4x", false},       {"1.2.3.4 extra", true},  // a blank ends the address
        {"1.2.3.4\rx", true},      {"1.2.3 .4x", false},
        {"a.b.c.d", false},        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isDottedIpv4(c.text), c.valid) << '"' << c.text << '"';
}

// Lines before START are ignored, and a blank inside the brackets stays part of the name.
TEST(RemoteSettingsRead, ValuesBetweenBrackets) {
    const RemoteSettings s = parseRemoteSettings(
        "x\r\nSTART\r\nREMOSTEADDRESS=[192.168.0.7]\r\nCUSTOMERNAME=[车间 "
        "A]\r\nSERIES_NAME(...)\r\n");
    EXPECT_TRUE(s.addressConfigured);
    EXPECT_EQ(s.address, "192.168.0.7");
    EXPECT_EQ(s.customerName, "车间 A");
}

TEST(RemoteSettingsRead, TheAddressIsTheFourGroupsWithoutWhatSurroundsThem) {
    for (const char* value : {"10.0.0.1", " 10 . 0 .0. 1 ", "10.0.0.1 office PC", "10.0.0.1\r"}) {
        const RemoteSettings s =
            parseRemoteSettings(std::string("START\r\nREMOSTEADDRESS=[") + value + "]\r\n");
        EXPECT_TRUE(s.addressConfigured) << value;
        EXPECT_EQ(s.address, "10.0.0.1") << value;
    }
}

// An empty, out-of-range or three-group address leaves `addressConfigured` false and `address`
// empty, while a valid name on another line is still read. A value without its closing "]" is not
// read at all.
TEST(RemoteSettingsRead, MissingOrInvalidValues) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"START\r\n", ""},
        {"START\r\nREMOSTEADDRESS=[]\r\n", ""},
        {"START\r\nREMOSTEADDRESS=[1.2.3.999]\r\n", ""},
        {"START\r\nREMOSTEADDRESS=[1.2.3]\r\nCUSTOMERNAME=[n]\r\n", "n"},
        {"START\r\nREMOSTEADDRESS=[1.2.3.4\r\nCUSTOMERNAME=[n\r\n", ""},  // no closing "]"
    };
    for (const Case& c : cases) {
        const RemoteSettings s = parseRemoteSettings(c.text);
        EXPECT_FALSE(s.addressConfigured) << c.text;
        EXPECT_EQ(s.address, "") << c.text;
        EXPECT_EQ(s.customerName, c.name) << c.text;
    }
}

// The address text inside the brackets is limited to 31 bytes, counting blanks. Names are cut by
// their GBK length. 64 copies of 名 take 128 GBK bytes, one too many, so a whole character is
// dropped: 63 characters are left, which is 126 GBK bytes and 189 UTF-8 bytes.
TEST(RemoteSettingsRead, LengthLimits) {
    // 31 bytes of address text is the most accepted.
    const std::string padded31 = "1.2.3.4" + std::string(24, ' ');
    const std::string padded32 = padded31 + " ";
    EXPECT_TRUE(parseRemoteSettings("REMOSTEADDRESS=[" + padded31 + "]").addressConfigured);
    EXPECT_FALSE(parseRemoteSettings("REMOSTEADDRESS=[" + padded32 + "]").addressConfigured);

    // Names are cut to 127 bytes of their GBK form, never inside a character.
    const std::string ascii(130, 'n');
    EXPECT_EQ(parseRemoteSettings("CUSTOMERNAME=[" + ascii + "]").customerName,
              std::string(127, 'n'));
    std::string chinese;
    for (int i = 0; i < 64; ++i) chinese += "名";  // 128 GBK bytes
    const std::string name = parseRemoteSettings("CUSTOMERNAME=[" + chinese + "]").customerName;
    EXPECT_EQ(gbkLength(name), 126u);
    EXPECT_EQ(name.size(), 63u * 3);
}

// A typical file: a comment above START, both settings lines, then two series entries.
const char kIni[] =
    "; comment before the marker\r\n"
    "START\r\n"
    "REMOSTEADDRESS=[10.0.0.1]\r\n"
    "CUSTOMERNAME=[old]\r\n"
    "SERIES_NAME(\"Dorwin.dll\",32,\"78K0/\",\"78K0\",\"\",0)\r\n"
    "SERIES_NAME(\"Quenby.dll\",64,\"78K0R/\",\"78K0R\",\"Kx3\",1)\r\n";

TEST(RemoteSettingsWrite, ReplacesTheTwoLinesAndKeepsTheRest) {
    // The `false` argument is used wherever the text is plain UTF-8; the GBK test below passes
    // `true`.
    const auto out = rewriteRemoteSettings(kIni, false, "192.168.1.20", "新名字");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out,
              "; comment before the marker\r\n"
              "START\r\n"
              "REMOSTEADDRESS=[192.168.1.20]\r\n"
              "CUSTOMERNAME=[新名字]\r\n"
              "SERIES_NAME(\"Dorwin.dll\",32,\"78K0/\",\"78K0\",\"\",0)\r\n"
              "SERIES_NAME(\"Quenby.dll\",64,\"78K0R/\",\"78K0R\",\"Kx3\",1)\r\n");
    const RemoteSettings back = parseRemoteSettings(*out);
    EXPECT_EQ(back.address, "192.168.1.20");
    EXPECT_EQ(back.customerName, "新名字");
}

// Each case lists an input and the exact output expected. A missing line is inserted right after
// START, address first and then name. A line found elsewhere is replaced where it stands, and any
// text after its "]" is kept. When a comment's mention of a key would be found by the reader
// before the real line, the new line goes at the very top instead. Inserted lines use the file's
// own line ending, and an unterminated last line gets "\r\n" first.
TEST(RemoteSettingsWrite, ChangesOnlyTheLinesTheReaderTakesTheSettingsFrom) {
    const std::string entries =
        "SERIES_NAME(\"a\",1,\"k\",\"s\",\"\",0)\r\n"
        "SERIES_NAME(\"b\",2,\"k\",\"s\",\"\",0)\r\n";
    struct Case {
        const char* label;
        std::string in, expected;
    } cases[] = {
        {"no settings lines", "head\r\nSTART\r\n" + entries,
         "head\r\nSTART\r\nREMOSTEADDRESS=[1.2.3.4]\r\nCUSTOMERNAME=[n]\r\n" + entries},
        {"name before START", "CUSTOMERNAME=[x]\r\nhead\r\nSTART\r\n" + entries,
         "CUSTOMERNAME=[n]\r\nhead\r\nSTART\r\nREMOSTEADDRESS=[1.2.3.4]\r\n" + entries},
        {"both before START", "REMOSTEADDRESS=[9.9.9.9]\r\nCUSTOMERNAME=[x]\r\nSTART\r\n" + entries,
         "REMOSTEADDRESS=[1.2.3.4]\r\nCUSTOMERNAME=[n]\r\nSTART\r\n" + entries},
        {"name after the entries", "START\r\n" + entries + "CUSTOMERNAME=[x]\r\n",
         "START\r\nREMOSTEADDRESS=[1.2.3.4]\r\n" + entries + "CUSTOMERNAME=[n]\r\n"},
        {"rest of the line kept", "START\r\nREMOSTEADDRESS=[9.9.9.9] ; office\r\n" + entries,
         "START\r\nCUSTOMERNAME=[n]\r\nREMOSTEADDRESS=[1.2.3.4] ; office\r\n" + entries},
        {"a comment line naming a key", "; REMOSTEADDRESS is the server\r\nSTART\r\n" + entries,
         "; REMOSTEADDRESS is the server\r\nSTART\r\n"
         "REMOSTEADDRESS=[1.2.3.4]\r\nCUSTOMERNAME=[n]\r\n" +
             entries},
        {"a comment line naming both keys: the reader would take one's value for the other's",
         "; REMOSTEADDRESS is the server, CUSTOMERNAME this shop\r\nSTART\r\n" + entries,
         "CUSTOMERNAME=[n]\r\nREMOSTEADDRESS=[1.2.3.4]\r\n"
         "; REMOSTEADDRESS is the server, CUSTOMERNAME this shop\r\nSTART\r\n" +
             entries},
        {"a mention whose '[' would be another one's",
         "; REMOSTEADDRESS below\r\n[section]\r\nSTART\r\n" + entries,
         "REMOSTEADDRESS=[1.2.3.4]\r\n; REMOSTEADDRESS below\r\n[section]\r\nSTART\r\n"
         "CUSTOMERNAME=[n]\r\n" +
             entries},
        {"bare line feeds", "START\nSERIES_NAME(\"a\",1,\"k\",\"s\",\"\",0)\n",
         "START\nREMOSTEADDRESS=[1.2.3.4]\nCUSTOMERNAME=[n]\nSERIES_NAME(\"a\",1,\"k\",\"s\",\"\","
         "0)\n"},
        {"START mid-line and unterminated", "x START",
         "x START\r\nREMOSTEADDRESS=[1.2.3.4]\r\nCUSTOMERNAME=[n]\r\n"},
    };
    for (const Case& c : cases) {
        const auto out = rewriteRemoteSettings(c.in, false, "1.2.3.4", "n");
        ASSERT_TRUE(out) << c.label;
        EXPECT_EQ(*out, c.expected) << c.label;
        // The reader must find exactly the values that were written, whatever the case.
        const RemoteSettings back = parseRemoteSettings(*out);
        EXPECT_EQ(back.address, "1.2.3.4") << c.label;
        EXPECT_EQ(back.customerName, "n") << c.label;
    }
}

// In GBK mode, a lead byte followed by "]" is read as one character, so the old name is replaced
// whole. The new name is written in GBK.
TEST(RemoteSettingsWrite, GbkBytesThatLookLikeBracketsAreText) {
    // "\x81\x5D" is one GBK character whose second byte is "]".
    const std::string in =
        "; \xB1\xB8\xD7\xA2\r\nSTART\r\nCUSTOMERNAME=[\x81\x5D\x81\x5D]\r\n"
        "SERIES_NAME(\"a\",1,\"k\",\"s\",\"\",0)\r\n";
    const auto out = rewriteRemoteSettings(in, true, "1.2.3.4", "车间");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "; \xB1\xB8\xD7\xA2\r\nSTART\r\nREMOSTEADDRESS=[1.2.3.4]\r\nCUSTOMERNAME=[" +
                        utf8ToGbk("车间") + "]\r\nSERIES_NAME(\"a\",1,\"k\",\"s\",\"\",0)\r\n");
}

// Every refusal returns no result instead of a partial text. The causes are: no START marker, a
// "]" or a line break in the name, a 32-byte address and a 128-byte name. An empty address with a
// 127-byte name is accepted.
TEST(RemoteSettingsWrite, Refusals) {
    EXPECT_FALSE(rewriteRemoteSettings("no marker\r\nSERIES_NAME()\r\n", false, "1.2.3.4", "n"));
    EXPECT_FALSE(rewriteRemoteSettings(kIni, false, "1.2.3.4", "a]b"));
    EXPECT_FALSE(rewriteRemoteSettings(kIni, false, "1.2.3.4", "a\r\nSERIES_NAME(x)"));
    EXPECT_FALSE(rewriteRemoteSettings(kIni, false, std::string(32, '1'), "n"));
    EXPECT_FALSE(rewriteRemoteSettings(kIni, false, "1.2.3.4", std::string(128, 'n')));
    EXPECT_TRUE(
        rewriteRemoteSettings(kIni, false, "", std::string(127, 'n')));  // empty address clears it
}

}  // namespace
}  // namespace bx::app
