// libFuzzer target: the dialog's readers, through in_out and the question.
#include "fuzz/harness.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The prompts and the range tables go nowhere.
    fuzz_require(std::freopen("/dev/null", "w", stdout) != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    fuzz_dialog(data, size);
    return 0;
}
