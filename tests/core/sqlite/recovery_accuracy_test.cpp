// Recovery accuracy on databases nobody here shaped for the reader: the
// scripted histories of tests/fixtures/sqlite_histories/ (tables of many
// shapes written by the real SQLite library, rows deleted, updated and
// dropped under several page sizes, secure_delete, auto_vacuum and journal
// modes), each with the truth its script wrote. `scrivel-cli sqlite --json`
// runs on every case; per deletion class the test asserts the share of
// recoverable deleted rows found, that no live row comes out deleted or
// goes missing, that few reported rows are invented, and that each deleted
// row is reported once. The figures of every case are printed. Cases whose
// -wal or -journal the engine does not read yet are measured only (the
// test says so when it skips).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/json_reader.h"
#include "recovery_scoring.h"
#include "support/test_database.h"

namespace scrivel::sqlite::testing {
namespace {

using fixtures::JsonValue;

const char* const kScript = SCRIVEL_SOURCE_DIR "/tests/fixtures/sqlite_histories/sqlite_histories.py";
const char* const kCli = SCRIVEL_TEST_BIN_DIR "/scrivel-cli";

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard output of `command`, or nothing when it failed.
std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  *status = ::pclose(pipe);
  return out;
}

// One deletion class: the history the script ran, and what recovery must
// reach on every case of it.
struct DeletionClass {
  const char* history;
  double minRecall;    // of the deleted rows the truth finds on disk
  double maxInvented;  // share of the reported deleted rows
};

void PrintTo(const DeletionClass& c, std::ostream* out) { *out << c.history; }

// Whether the engine behind this scrivel-cli reads what the case needs: a
// case with a -wal is read when the output says "wal": true, one with a
// -journal once the source tree has the rollback journal's reader.
bool ReadsWhatTheCaseNeeds(const JsonValue& truth, const JsonValue& report) {
  const std::string journal = truth.Member("journal")->text;
  if (journal == "wal") {
    const JsonValue* wal = report.Member("wal");
    return wal && wal->boolean;
  }
  if (journal == "journal-copy")
    return std::filesystem::exists(SCRIVEL_SOURCE_DIR "/src/core/sqlite/rollback_journal.cpp");
  return true;
}

class RecoveryAccuracyTest : public ::testing::TestWithParam<DeletionClass> {
 protected:
  // The script runs once for all classes.
  static void SetUpTestSuite() {
    s_folder = std::make_unique<TempFolder>();
    int status = -1;
    const std::string output =
        RunCommand("/usr/bin/python3 '" + std::string(kScript) + "' '" + s_folder->Path("").string() + "' 2>&1", &status);
    s_scriptOutput = status == 0 ? std::string() : "the history script failed: " + output;
  }
  static void TearDownTestSuite() { s_folder.reset(); }

  static std::unique_ptr<TempFolder> s_folder;
  static std::string s_scriptOutput;
};

std::unique_ptr<TempFolder> RecoveryAccuracyTest::s_folder;
std::string RecoveryAccuracyTest::s_scriptOutput;

TEST_P(RecoveryAccuracyTest, FindsDeletedRowsAndInventsFew) {
  ASSERT_TRUE(s_scriptOutput.empty()) << s_scriptOutput;
  ASSERT_TRUE(std::filesystem::exists(kCli)) << "scrivel-cli is not built";
  const DeletionClass& deletion = GetParam();
  JsonValue cases;
  ASSERT_TRUE(fixtures::ParseJson(ReadText(s_folder->Path("cases.json")), &cases));

  std::vector<std::string> notReadYet;  // cases whose log or journal this engine does not read yet
  std::size_t casesRun = 0;
  for (const JsonValue& caseName : cases.items) {
    JsonValue truth;
    ASSERT_TRUE(fixtures::ParseJson(ReadText(s_folder->Path(caseName.text + ".truth.json")), &truth)) << caseName.text;
    if (truth.Member("history")->text != deletion.history) continue;
    ++casesRun;
    SCOPED_TRACE(caseName.text);

    int status = -1;
    const std::string output = RunCommand(
        "'" + std::string(kCli) + "' sqlite '" + s_folder->Path(caseName.text + ".db").string() + "' --json 2>/dev/null",
        &status);
    ASSERT_EQ(status, 0) << output.substr(0, 400);
    JsonValue report;
    ASSERT_TRUE(fixtures::ParseJson(output, &report)) << output.substr(0, 400);

    const RecoveryScore score = ScoreRecovery(truth, report);
    std::printf("[ figures  ] %-40s %s\n", caseName.text.c_str(), score.Summary().c_str());
    if (!ReadsWhatTheCaseNeeds(truth, report)) {
      notReadYet.push_back(caseName.text);
      continue;
    }
    EXPECT_EQ(score.liveMissing, 0u);
    EXPECT_EQ(score.liveAsDeleted, 0u);
    EXPECT_EQ(score.reportedTwice, 0u);
    EXPECT_GE(score.Recall(), deletion.minRecall);
    const bool invents = score.InventedShare() > deletion.maxInvented ||
                         (truth.Member("secure_delete")->boolean && score.invented > 0);  // nothing to find, nothing made up
    EXPECT_FALSE(invents) << "invented rows: " << score.Summary();
  }
  EXPECT_GT(casesRun, 0u) << "the script wrote no case of " << deletion.history;
  if (!notReadYet.empty()) {
    std::string names;
    for (const std::string& name : notReadYet) names += " " + name;
    GTEST_SKIP() << "figures printed only for" << names
                 << ": this scrivel-cli does not read the write-ahead log or the rollback journal yet";
  }
}

// Recall thresholds sit just under what the recovery engine reaches (its
// lowest case per class, every page size); the invented bound is the same
// for all classes.
INSTANTIATE_TEST_SUITE_P(Histories, RecoveryAccuracyTest,
                         ::testing::Values(DeletionClass{"single", 0.97, 0.04},
                                           DeletionClass{"runs", 0.95, 0.04},
                                           DeletionClass{"every-other", 0.95, 0.04},
                                           DeletionClass{"updates", 0.92, 0.04},
                                           DeletionClass{"drop-reuse", 0.98, 0.04},
                                           DeletionClass{"overflow", 0.95, 0.04}),
                         [](const ::testing::TestParamInfo<DeletionClass>& info) {
                           std::string name = info.param.history;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace scrivel::sqlite::testing
