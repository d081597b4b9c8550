#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The processor and its blocks expect JUCE initialised with a message thread, as a host
// provides; every benchmark in this folder runs under this one main.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
