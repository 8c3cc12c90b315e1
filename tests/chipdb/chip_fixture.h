// A database as operators leave it: comments, a record edited by hand, one
// record in the other encoding, and records of every kind that does not
// load. Shared by the rewrite tests and the command-line test.
#pragma once

#include <string>
#include <vector>

#include "chipdb/family_table.h"
#include "platform/text.h"

namespace bx::chipdb::fixture {

struct Piece {
    const char* kind;
    std::string text;               // UTF-8 (or raw bytes for the broken record)
    bool otherEncoding = false;     // written in the file's minority encoding
    bool raw = false;               // written as it is, in every variant
    const char* dropped = nullptr;  // the reason it is refused with (start), or none
    const char* model = "";         // the model name its report gives
};

inline std::string rec(const std::string& series, const std::string& subseries,
                       const std::string& model, const std::string& room,
                       const std::string& geometry, const std::string& note) {
    return "[\r\nSERIES:" + series + "\r\nSUBSERIES:" + subseries + "\r\nMODULE:" + model +
           "\r\nROOM:" + room + "\r\nPORTDEF:<0>\r\n" + geometry + "NOTE:(" + note + ")\r\n]";
}

inline std::string blocks(int count, int size) {
    return "BLOCKCOUNT:<" + std::to_string(count) + ">\r\nBLOCKSIZE:<" + std::to_string(size) +
           ">\r\n";
}

inline std::vector<Piece> pieces() {
    return {
        {"comment", "; 芯片数据库 — operator's copy\r\n\r\n"},
        {"record",
         rec("78K0<32>", "<>", "UPD78F0500", "<1>{0|0|7fff}", blocks(32, 1024), "带数据闪存")},
        {"text", "\r\n\r\n"},
        {"hand-made record: LF, keyword order, 0x addresses",
         "[\nMODULE:UPD78F0511\nSERIES:78K0<32>\nSUBSERIES:<>\nROOM:<1>{0|0x0|0xFFFF}\n"
         "PORTDEF:< 0>\nBLOCKSIZE:<1,024>\nBLOCKCOUNT:<64>\nNOTE:(hand made)\n]"},
        {"text", "\n\n"},
        {"note holding ']'",
         rec("78K0<32>", "<>", "UPD78F0520X", "<1>{0|0|7fff}", blocks(32, 1024), "a]b"), false,
         false, "NOTE:( not closed by ')'", "UPD78F0520X"},
        {"text", "\r\n\r\n"},
        {"record in the other encoding",
         rec("78K0<32>", "<>", "UPD78F0547", "<1>{0|0|ffff}", blocks(64, 1024), "数据闪存芯片"),
         true},
        {"text", "\r\n\r\n; 手动添加\r\n"},
        {"subseries -1 (loads now)",
         rec("78K0<32>", "K<-1>", "UPD78F0550", "<1>{0|0|ffff}", blocks(64, 1024), "")},
        {"text", "\r\n\r\n"},
        {"family keywords missing",
         rec("V850<160>", "<>", "V850X", "<1>{0|0|ffff}", blocks(64, 1024), ""), false, false,
         "missing FLASHSTARTBLOCK:<", "V850X"},
        {"text", "\r\n\r\n"},
        {"over 1023 characters",
         rec("78K0<32>", "<>", "UPD78F0560", "<1>{0|0|ffff}", blocks(64, 1024),
             std::string(1000, 'n')),
         false, false, "record longer than 1023 characters", "UPD78F0560"},
        {"text", "\r\n\r\n"},
        {"bytes of neither encoding",
         rec("78K0<32>", "<>", "UPD78F0570", "<1>{0|0|ffff}", blocks(64, 1024), "\xFF\xFE\xFF"),
         false, true, "holds bytes that are neither UTF-8 nor GBK", "UPD78F0570"},
        {"text", "\r\n\r\n"},
        {"'[' never closed",
         "[\r\nSERIES:78K0<32>\r\nSUBSERIES:<>\r\nMODULE:BROKEN\r\nROOM:<1>{0|0|ffff}\r\n", false,
         false, "no ']' closes the record before the next '['", "BROKEN"},
        {"record", rec("RL78<64>", "G13<67>", "R5F100LE", "<2>{0|0|ffff||1|f1000|f1fff}",
                       blocks(64, 1024), "")},
        {"text", "\r\n\r\n; end of the list\r\n"},
    };
}

// The file's bytes with most text in `majority` ("utf8" or "gbk").
inline std::string bytes(bool gbkMajority) {
    std::string out;
    for (const Piece& p : pieces()) {
        const bool gbk = p.raw ? false : (p.otherEncoding ? !gbkMajority : gbkMajority);
        out += gbk ? utf8ToGbk(p.text) : p.text;
    }
    return out;
}

inline FamilyTable table() {
    FamilyTable t;
    t.entries.push_back({"Dorwin.dll", 32, "UPD78F", "78K0", "", 0});
    t.entries.push_back({"Quenby.dll", 67, "R5F100", "RL78", "G13", 0});
    return t;
}

// The models that load, in file order.
inline std::vector<std::string> loadedModels() {
    return {"UPD78F0500", "UPD78F0511", "UPD78F0547", "UPD78F0550", "R5F100LE"};
}

}  // namespace bx::chipdb::fixture
