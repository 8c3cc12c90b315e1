/*
 * Tests how library names are mapped to candidate file paths and how libraries are opened, symbols
 * looked up and libraries closed. It uses a probe library whose bxProbeAnswer returns 42.
 */
#include "platform/dynlib.h"

#include <gtest/gtest.h>

namespace bx {
namespace {

TEST(Dynlib, CandidateNames) {
    using V = std::vector<std::string>;
    // A ".dll" suffix in any case, or no suffix, gives the program directory first with and
    // without "lib", then the bare names for the loader's search.
    EXPECT_EQ(libraryCandidates("Parlink.dll", "/prog"),
              (V{"/prog/libParlink.so", "/prog/Parlink.so", "libParlink.so", "Parlink.so"}));
    EXPECT_EQ(libraryCandidates("Quenby.DLL", "/prog"),
              (V{"/prog/libQuenby.so", "/prog/Quenby.so", "libQuenby.so", "Quenby.so"}));
    EXPECT_EQ(libraryCandidates("Parlink", "/prog"),
              (V{"/prog/libParlink.so", "/prog/Parlink.so", "libParlink.so", "Parlink.so"}));
    // A name that already ends in ".so" plus a version is used as it stands.
    EXPECT_EQ(libraryCandidates("libz.so.1", "/prog"), (V{"/prog/libz.so.1", "libz.so.1"}));
    // With a directory: only there.
    EXPECT_EQ(libraryCandidates("/opt/bx/Orvik.dll", "/prog"),
              (V{"/opt/bx/libOrvik.so", "/opt/bx/Orvik.so"}));
}

TEST(Dynlib, LoadsByWindowsNameFromTheProgramDirectoryAndResolves) {
    for (const char* name : {"BxProbe.dll", "bxprobe.dll", "BxProbe"}) {
        std::string error;
        void* lib = openLibrary(name, &error);
        ASSERT_NE(lib, nullptr) << name << ": " << error;
        auto answer = reinterpret_cast<int (*)()>(librarySymbol(lib, "bxProbeAnswer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        // A symbol the library lacks resolves to null rather than failing.
        EXPECT_EQ(librarySymbol(lib, "GetOnlineDevList"), nullptr);
        closeLibrary(lib);
    }
}

TEST(Dynlib, MissingLibraryIsNullWithAReason) {
    std::string error;
    EXPECT_EQ(openLibrary("NoSuchLibraryHere.dll", &error), nullptr);
    EXPECT_NE(error.find("NoSuchLibraryHere.dll"), std::string::npos);
    // Null handles are accepted: lookup returns null and close does nothing.
    EXPECT_EQ(librarySymbol(nullptr, "x"), nullptr);
    closeLibrary(nullptr);
}

}  // namespace
}  // namespace bx
