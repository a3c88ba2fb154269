#pragma once
// Linking CountingAllocator.cpp into a binary replaces the global allocation functions with
// ones that count every allocation of the process.
namespace orvanta::test {

long AllocationCount();

} // namespace orvanta::test
