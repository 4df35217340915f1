// libFuzzer target: the sampler library's loader of a result file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    fuzz_result_loader(data, size);
    return 0;
}
