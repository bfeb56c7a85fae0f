// Prints the benchmarks' made-up .res text of about N atoms, for timing whole runs of the
// program (and of other programs) on the same file: make_structure N > big.res
#include <cstdio>
#include <cstdlib>
#include <string>

#include "large_structure_text.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: make_structure ATOMS > FILE.res\n");
        return 64;
    }
    std::string text = largeStructureText(std::atoi(argv[1]));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
