#include <cstdio>

#include "cli/commands.h"

namespace bx::cli {

// Add one declaration and one table row per command.

const Command* commandTable(int* count) {
    static const Command table[] = {
        {"version", "print the program version", [](int, char**) -> int {
             std::printf("braxo-cli V2.0.0.1\n");
             return 0;
         }},
    };
    *count = static_cast<int>(sizeof table / sizeof table[0]);
    return table;
}

}  // namespace bx::cli
