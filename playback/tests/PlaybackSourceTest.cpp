/*
 * Checks what TPlaybackSource makes of a recording already read: the channels its columns are
 * placed on, the figures over its rows, its caption, and its refusal of contents without scans.
 * Each test but the last passes CSV text through Opened, which reads it from memory without a
 * sidecar, so the column names alone settle the channels.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "PlaybackSource.h"
#include "RecordingReader.h"
#include "ScanHistory.h"

namespace {

const std::string Time = "2024-05-01T12:14:56.789Z";
const std::string Later = "2024-05-01T12:14:57.789Z";

// The default path has a folder and a blank in it, so the caption test shows that only the file's
// name is kept.
TPlaybackSource Opened(const std::string& Text, const std::string& Path = "/data/run 1.csv") {
  TRecordingContents Read = ReadRecordingBytes(Text, Path, std::nullopt);
  EXPECT_EQ(Read.Error, "");
  return TPlaybackSource(std::move(Read), Path);
}

TEST(PlaybackSource, ColumnsTakeTheirChannelsPlacesAndTheRestTakeTheFirstFree) {
  // ch0 is taken by its own column, so the unnamed-channel ones go to 1 and 2; 12 is a name
  // the table refuses (a number), so it is shown without a name.
  const TPlaybackSource Source =
      Opened("scan,time,ch5,Inlet,ch0,12\n0," + Time + ",1,2,3,4\n1," + Later + ",5,6,7,8\n");
  const TChannelTable& Table = Source.Table();
  struct TPlace {
    int Channel;
    int Column;
    const char* Name;
  };
  // Inlet comes before ch0 in the header and still gets channel 1, so the columns that name a
  // channel must be placed before the others look for a free one.
  for (const TPlace& Want :
       {TPlace{5, 0, ""}, TPlace{1, 1, "Inlet"}, TPlace{0, 2, ""}, TPlace{2, 3, ""}}) {
    SCOPED_TRACE(Want.Channel);
    EXPECT_EQ(Source.Columns()[static_cast<std::size_t>(Want.Channel)], Want.Column);
    EXPECT_TRUE(Table.Setup(Want.Channel).Shown);
    EXPECT_EQ(Table.Setup(Want.Channel).Name, Want.Name);
  }
  int Shown = 0;
  int WithColumn = 0;
  // Counting over the whole table shows that no fifth channel is shown or given a column; a
  // channel without one holds a negative index.
  for (int C = 0; C < ChannelCount; ++C) {
    Shown += Table.Setup(C).Shown ? 1 : 0;
    WithColumn += Source.Columns()[static_cast<std::size_t>(C)] >= 0 ? 1 : 0;
  }
  EXPECT_EQ(Shown, 4);
  EXPECT_EQ(WithColumn, 4);
  ASSERT_NE(Source.History(), nullptr);
  EXPECT_EQ(Source.OriginUs(), Source.History()->TimeUs(Source.History()->FirstScan()));
  EXPECT_TRUE(Source.Complete());
}

TEST(PlaybackSource, FiguresCoverTheWholeFileAndAFortyTwoIsAValue) {
  const TPlaybackSource Source = Opened("scan,time,ch3\n0," + Time + ",42\n1," + Time + ",\n2," +
                                        Later + ",40\n3," + Later + ",NaN\n");
  // Of the four rows 42 and 40 count, with a mean of 82 / 2 = 41; the empty field is unwritten and
  // NaN is non-finite.
  const TRunningStats& Ch3 = Source.Statistics().Channel(3);
  EXPECT_EQ(Ch3.Count(), 2u);
  EXPECT_DOUBLE_EQ(Ch3.Mean(), 41.0);
  EXPECT_DOUBLE_EQ(Ch3.Max(), 42.0);
  EXPECT_EQ(Ch3.Unwritten(), 1u);
  EXPECT_EQ(Ch3.NonFinite(), 1u);
  EXPECT_EQ(Source.Statistics().Channel(0).Count(), 0u);
}

TEST(PlaybackSource, CaptionNamesTheFileAndItsScans) {
  EXPECT_EQ(Opened("scan,time,ch0\n0," + Time + ",1\n").Caption(),
            "Playing back run 1.csv: 1 scan");
  EXPECT_EQ(Opened("scan,time,ch0\n0," + Time + ",1\n1," + Time + ",2\n").Caption(),
            "Playing back run 1.csv: 2 scans");
}

TEST(PlaybackSource, ContentsWithoutScansAreRefused) {
  TRecordingContents Failed;
  Failed.Error = "f.csv: nothing";
  EXPECT_THROW(TPlaybackSource(std::move(Failed), "f.csv"), std::invalid_argument);
}

}  // namespace
