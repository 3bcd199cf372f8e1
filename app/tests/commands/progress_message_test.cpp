/*
 * Checks that progress_message turns each patch event and its optional channel into one JSON
 * object. The keys always come in the same order, and any field the event lacks is filled with
 * null or zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "patch_commands.h"

namespace app {
namespace {

using patcher::PatchEvent;
using patcher::PatchProgress;

TEST(ProgressMessage, EachEventHasItsPhaseFileCountsAndFraction) {
  struct Case {
    PatchProgress progress;
    std::string message;
  };
  // percent is bytes_done over bytes_total with no clamping, so 65536 of 131072 gives 0.5 and 3 of
  // 2 gives 1.5. A zero total gives 0.0 instead of dividing, Done reports 1.0, and only the Diff
  // case fills to_download and to_delete. The file d\"q comes out escaped as d\\\"q.
  const std::vector<Case> cases = {
      {{"base", {PatchEvent::Diff{3, 2}}},
       R"({"channel":"base","phase":"diff","file":null,"bytes_done":0,"bytes_total":0,"to_download":3,"to_delete":2,"percent":0.0})"},
      {{"base", {PatchEvent::DownloadStart{"data/a.mpq", 131072}}},
       R"({"channel":"base","phase":"download","file":"data/a.mpq","bytes_done":0,"bytes_total":131072,"to_download":0,"to_delete":0,"percent":0.0})"},
      {{"base", {PatchEvent::Download{"data/a.mpq", 65536, 131072}}},
       R"({"channel":"base","phase":"download","file":"data/a.mpq","bytes_done":65536,"bytes_total":131072,"to_download":0,"to_delete":0,"percent":0.5})"},
      {{"base", {PatchEvent::Download{"x", 3, 2}}},
       R"({"channel":"base","phase":"download","file":"x","bytes_done":3,"bytes_total":2,"to_download":0,"to_delete":0,"percent":1.5})"},
      {{"base", {PatchEvent::Download{"x", 10, 0}}},
       R"({"channel":"base","phase":"download","file":"x","bytes_done":10,"bytes_total":0,"to_download":0,"to_delete":0,"percent":0.0})"},
      {{"hd", {PatchEvent::Verify{"d\\\"q"}}},
       R"({"channel":"hd","phase":"verify","file":"d\\\"q","bytes_done":0,"bytes_total":0,"to_download":0,"to_delete":0,"percent":0.0})"},
      {{"hd", {PatchEvent::Delete{"old.dll"}}},
       R"({"channel":"hd","phase":"delete","file":"old.dll","bytes_done":0,"bytes_total":0,"to_download":0,"to_delete":0,"percent":0.0})"},
      {{std::nullopt, {PatchEvent::Done{}}},
       R"({"channel":null,"phase":"done","file":null,"bytes_done":0,"bytes_total":0,"to_download":0,"to_delete":0,"percent":1.0})"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress_message(c.progress), c.message);
}

}  // namespace
}  // namespace app
