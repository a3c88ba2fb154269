// Runs every kept fuzzer input (seeds and former crashers) through the loader properties.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fuzz/loaders.h"
#include "tests/support/Process.h"

namespace orvanta {
namespace {

// Feeds every file under ORVANTA_FUZZ_CORPUS/kind to check, where a broken property aborts the
// whole run through FUZZ_CHECK. An empty folder fails the count check instead of passing with
// nothing tested.
void RunCorpus(const char* kind, void (*check)(std::string_view)) {
  const std::filesystem::path folder = std::filesystem::path(ORVANTA_FUZZ_CORPUS) / kind;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    check(test::ReadText(entry.path()));
    ++count;
  }
  EXPECT_GT(count, 0) << "no inputs in " << folder;
}

TEST(LoaderCorpus, IniFiles) { RunCorpus("ini", fuzz::CheckIniText); }
TEST(LoaderCorpus, ConfigBinFiles) { RunCorpus("config_bin", fuzz::CheckConfigBin); }
TEST(LoaderCorpus, SessionBinFiles) { RunCorpus("session_bin", fuzz::CheckSessionBin); }

} // namespace
} // namespace orvanta
