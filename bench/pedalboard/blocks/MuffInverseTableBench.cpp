#include <benchmark/benchmark.h>

// bench/compare.sh builds these sources against older trees too, which lack the table.
#if __has_include("pedalboard/blocks/MuffInverseTable.h")
 #include "pedalboard/blocks/MuffInverseTable.h"

namespace
{
// What a fuzz block spends on the audio thread, once, when its controls come to rest at new
// values: rebuilding its inverse table. Target: less than one 512-sample block of the drive
// at the step cap, so the block that pays it is not late.
void muffInverseTableBuild (benchmark::State& state)
{
    gsc::MuffInverseTable table;
    float G = 4.512e-5f;
    for (auto _ : state)
    {
        G = G == 4.512e-5f ? 6.432e-5f : 4.512e-5f;
        table.build (gsc::MuffSolver::Coefficients::symmetric (G));
        benchmark::DoNotOptimize (table);
    }
}
} // namespace

BENCHMARK (muffInverseTableBuild)->Unit (benchmark::kMicrosecond)->MeasureProcessCPUTime();
#endif
