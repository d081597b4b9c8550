// This suite counts allocations too (the preset search's queries must make none): the same
// counting operator new as the framework suite's.
#include "../framework/AllocationCounter.cpp"
