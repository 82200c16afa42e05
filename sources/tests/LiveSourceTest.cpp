// The live board as a source: figures from the start, the history only once asked for, runs
// kept apart, and nothing of it left in the session once it is gone.
#include <gtest/gtest.h>

#include <memory>

#include "LiveSource.h"
#include "ScriptedLibrary.h"

namespace {

struct TFixture {
  TScriptedLibrary* Board = nullptr;
  std::unique_ptr<TScanSession> Session;

  TFixture() {
    auto Owned = std::make_unique<TScriptedLibrary>();
    Board = Owned.get();
    Session = std::make_unique<TScanSession>(TAcquisition(std::move(Owned)));
    Session->BringUp();
  }
  void Press(double Reading) {
    Board->Readings = {Reading};
    Session->Press();
  }
};

TEST(LiveSource, FiguresFromTheStartAndTheHistoryFromTheFirstTimeItIsAskedFor) {
  TFixture F;
  TLiveSource Source(*F.Session, TSessionClock::System());
  TChannelTable Table;
  TChannelSetup Inlet;
  Inlet.Name = "Inlet";
  ASSERT_EQ(Table.Set(3, Inlet), "");
  Source.SetTable(Table);
  EXPECT_EQ(Source.Table().Setup(3).Name, "Inlet");
  EXPECT_FALSE(Source.Complete());
  EXPECT_EQ(Source.Caption(), "");
  EXPECT_EQ(Source.Columns()[7], 7);

  F.Press(1.5);
  EXPECT_EQ(Source.History(), nullptr);
  EXPECT_EQ(Source.Statistics().Channel(0).Count(), 1u);

  Source.KeepHistory();
  const TScanHistory* History = Source.History();
  ASSERT_NE(History, nullptr);
  F.Press(2.5);
  F.Press(3.5);
  Source.Break();
  F.Press(4.5);
  Source.KeepHistory();  // the same history goes on
  EXPECT_EQ(Source.History(), History);
  ASSERT_EQ(History->Size(), 3u);
  EXPECT_EQ(History->Reading(History->FirstScan(), 0), 2.5f);
  EXPECT_FALSE(History->BreakBefore(History->FirstScan() + 1));
  EXPECT_TRUE(History->BreakBefore(History->FirstScan() + 2));
  EXPECT_EQ(Source.Statistics().Channel(0).Count(), 4u);

  Source.ResetStatistics();
  EXPECT_EQ(Source.Statistics().Channel(0).Count(), 0u);
}

TEST(LiveSource, LeavesTheSessionWhenItGoes) {
  TFixture F;
  {
    TLiveSource Source(*F.Session, TSessionClock::System());
    Source.KeepHistory();
    F.Press(1.0);
  }
  // Scans after it went reach neither its figures nor its history (the sanitizers see a use).
  F.Press(2.0);
  TLiveSource Again(*F.Session, TSessionClock::System());
  F.Press(3.0);
  EXPECT_EQ(Again.Statistics().Channel(0).Count(), 1u);
  F.Session->Shutdown();
}

}  // namespace
