// One fuzz target: the entry point libFuzzer calls with each input. The same
// file builds into a corpus replay program for the ordinary test builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A property that must hold for every input: a violation ends the run like
// a crash, so the fuzzer keeps the input and a replay fails.
#define FUZZ_REQUIRE(condition)         \
    do {                                \
        if (!(condition)) std::abort(); \
    } while (0)
