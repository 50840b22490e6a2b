/*
 * Prints the compiled listing of the main chunk and of each function for the program text in SRC;
 * when SRC is unset, the test passes and prints nothing.
 */
#include <cstdio>
#include <cstdlib>
#include "unit/compiler/compiler_test_support.h"
using namespace zvb::test;
TEST(Scratch, Show) {
    const char* src = std::getenv("SRC");
    if (!src) return;
    auto p = compile_text(src);
    printf("main: %s\n", listing(p.main).c_str());
    for (auto& f : p.functions) printf("%s: %s\n", f.name.c_str(), listing(f.chunk).c_str());
}
