// libFuzzer's entry point for one target, named by ZARVO_FUZZ_TARGET at compile time.
#include "targets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ZARVO_FUZZ_TARGET(QByteArrayView(data, qsizetype(size)));
    return 0;
}
