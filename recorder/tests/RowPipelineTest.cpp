/*
 * These tests hold the rows that come out of a pipeline of formatting threads against the rows one
 * thread would make by itself. FrameAt builds each frame from its index alone, so InlineRows can
 * work out the expected file again after the run. A pipeline test starts the writer with the
 * header, starts the pipeline, adds frames in index order, finishes the pipeline and only then
 * stops the writer. The last two tests go through TRecordingSink instead, which takes the scans
 * itself and reports failures by callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "FileText.h"
#include "RecordingSink.h"
#include "RecordingWriter.h"
#include "RowPipeline.h"

namespace {

using namespace std::chrono_literals;

// Readings that differ scan by scan and channel by channel, some channels unwritten.
TScanFrame FrameAt(uint64_t Index) {
  TScanFrame Frame;
  Frame.Index = Index;
  Frame.Ok = true;
  // Scans lie 3 ms apart, so neighbouring rows differ in their time as well as in their number.
  Frame.CompletedUtc = std::chrono::system_clock::time_point(
      std::chrono::milliseconds(1'700'000'000'000 + static_cast<int64_t>(Index) * 3));
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const auto At = static_cast<std::size_t>(Channel);
    // The remainder runs from 0 to 20000, so readings span -10 to just above 10. Scan 1 on channel
    // 1 gives (131 + 7919) % 20001 = 8050, which is 8.05 - 10 + 0.0000001 = -1.9499999; the last
    // term makes the formatter carry many digits.
    Frame.Readings[At] =
        static_cast<double>((Index * 131 + At * 7919) % 20001) / 1000.0 - 10.0 + 1e-7 * Channel;
    // Scan 0 leaves channels 0, 17, 34 and so on unwritten and scan 1 leaves 16, 33 and so on, so
    // the gaps move along the row from scan to scan.
    Frame.Written.Set(Channel, (Index + At) % 17 != 0);
  }
  return Frame;
}

// What the scanning thread would have written itself: the reference.
std::string InlineRows(const TRowFormatter& Formatter, uint64_t Count) {
  // The header comes first because the writer puts it in the file at its start; with a count of 0
  // the header is the whole expected file.
  std::string Rows = Formatter.Header();
  for (uint64_t Index = 0; Index < Count; ++Index) {
    const TScanFrame Frame = FrameAt(Index);
    Formatter.AppendRow(Rows, Index, Frame.CompletedUtc, Frame.Readings, Frame.Written);
  }
  return Rows;
}

std::vector<int> AllChannels() {
  std::vector<int> Channels;
  for (int Channel = 0; Channel < ChannelCount; ++Channel) Channels.push_back(Channel);
  return Channels;
}

// A row that takes long to make: one channel, many times over.
TRowFormatter SlowFormatter() { return TRowFormatter(rfCsv, std::vector<int>(20000, 3), false); }

TEST(RecorderRowPipeline, RowsArriveInScanOrderAsTheInlineOnesAtEveryChunkBoundary) {
  TTempFolder Folder;
  const std::string Path = FileIn(Folder, "rows.out");
  const TRowFormatter Formats[] = {TRowFormatter(rfCsv, AllChannels(), false),
                                   TRowFormatter(rfJsonLines, {0, 5, 127}, false)};
  for (const TRowFormatter& Formatter : Formats) {
    for (const unsigned Threads : {1u, 3u}) {
      for (const std::size_t Chunk : {std::size_t{1}, std::size_t{7}, std::size_t{256}}) {
        // The counts sit on either side of a chunk's end: for chunks of 7 they are 0, 1, 6, 7, 8
        // and 23, the last being three full chunks and one of two rows.
        for (const uint64_t Count : {uint64_t{0}, uint64_t{1}, uint64_t{Chunk - 1}, uint64_t{Chunk},
                                     uint64_t{Chunk + 1}, uint64_t{3 * Chunk + 2}}) {
          SCOPED_TRACE(testing::Message()
                       << "format " << Formatter.Format() << ", " << Threads
                       << " threads, chunks of " << Chunk << ", " << Count << " scans");
          // Every pass writes to the same path, so the comparison at the end also needs the writer
          // to begin the file anew.
          TRecordingWriter Writer;
          ASSERT_TRUE(Writer.Start(Path, Formatter.Header(), nullptr));
          TRowPipeline Pipeline(Formatter, Writer);
          Pipeline.Start(Threads, Chunk);
          for (uint64_t Index = 0; Index < Count; ++Index)
            ASSERT_TRUE(Pipeline.Add(Index, FrameAt(Index)));
          // Finish has to come before the counts are read and the writer is stopped: with one scan
          // and chunks of 256, the only row is still in a part-filled chunk.
          Pipeline.Finish();
          EXPECT_FALSE(Pipeline.Refused());
          EXPECT_EQ(Pipeline.RowsHanded(), Count);
          ASSERT_TRUE(Writer.Stop()) << Writer.ErrorText();
          const std::string Expected = InlineRows(Formatter, Count);
          // The header went to the writer directly and not through the pipeline, so its length is
          // taken off.
          EXPECT_EQ(Pipeline.BytesHanded(), Expected.size() - Formatter.Header().size());
          EXPECT_EQ(ReadWhole(Path), Expected);
        }
      }
    }
  }
}

// A slow run's rows must not sit in a chunk that never fills.
TEST(RecorderRowPipeline, APartFilledChunkReachesTheFileWithoutMoreScans) {
  TTempFolder Folder;
  const std::string Path = FileIn(Folder, "rows.csv");
  const TRowFormatter Formatter(rfCsv, {0, 1}, false);
  TRecordingWriter Writer;
  ASSERT_TRUE(Writer.Start(Path, Formatter.Header(), nullptr));
  TRowPipeline Pipeline(Formatter, Writer);
  // No chunk size is given here, so the three rows below meet the pipeline's default one.
  Pipeline.Start(2);
  for (uint64_t Index = 0; Index < 3; ++Index) ASSERT_TRUE(Pipeline.Add(Index, FrameAt(Index)));
  // The rows arrive at a time the test does not control, so it polls; the deadline turns a row
  // that never comes into a failed check rather than a hang.
  const auto Deadline = std::chrono::steady_clock::now() + 10s;
  while (Writer.RowsWritten() < 3 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(Writer.RowsWritten(), 3u);
  // The file is read before Finish and Stop, so neither of them can have pushed the rows out.
  EXPECT_EQ(ReadWhole(Path), InlineRows(Formatter, 3));
  Pipeline.Finish();
  EXPECT_TRUE(Writer.Stop());
}

// Scans copied faster than their rows are made fill the chunks in flight: without a wait for
// room the rows are refused, as a disk that does not keep up refuses them, and what reached
// the file is whole rows in order.
TEST(RecorderRowPipeline, AFullPipelineRefusesTheRowsWithTheWritersReason) {
  TTempFolder Folder;
  const std::string Path = FileIn(Folder, "rows.csv");
  const TRowFormatter Formatter = SlowFormatter();
  TRecordingWriter Writer;
  ASSERT_TRUE(Writer.Start(Path, Formatter.Header(), nullptr));
  TRowPipeline Pipeline(Formatter, Writer);
  Pipeline.Start(1, 4, 8);
  // Added goes up only after a row is taken, so it ends as the number of accepted rows and as the
  // index of the first refused one. The bound of 1000 ends the loop if nothing is ever refused.
  uint64_t Added = 0;
  while (Added < 1000 && Pipeline.Add(Added, FrameAt(Added))) ++Added;
  EXPECT_LT(Added, 1000u);
  EXPECT_TRUE(Pipeline.Refused());
  EXPECT_FALSE(Pipeline.Add(Added, FrameAt(Added)));  // stays refused
  // The refusal has to show on the writer too, since its error text is where the reason is read.
  EXPECT_TRUE(Writer.Failed());
  EXPECT_EQ(Writer.ErrorText(), Path + ": the rows came faster than the disk took them");
  Pipeline.Finish();
  EXPECT_FALSE(Writer.Stop());
  const std::string Whole = ReadWhole(Path);
  // Accepted rows are the most the file can hold, and some of them may not have reached it, so the
  // file is compared as a prefix and not as an equal.
  const std::string Expected = InlineRows(Formatter, Added);
  EXPECT_EQ(Expected.compare(0, Whole.size(), Whole), 0) << "not a prefix of the rows";
  ASSERT_FALSE(Whole.empty());
  // A prefix could still end inside a row; the closing newline rules that out.
  EXPECT_EQ(Whole.back(), '\n');
}

// With a wait for room the scanning thread waits instead, and every row arrives.
TEST(RecorderRowPipeline, AFullPipelineWaitsForRoomWhenAskedAndLosesNothing) {
  TTempFolder Folder;
  const std::string Path = FileIn(Folder, "rows.csv");
  const TRowFormatter Formatter = SlowFormatter();
  TRecordingWriter Writer;
  // The counter is atomic so that the count holds whichever thread asks for room.
  std::atomic<int> Asked{0};
  Writer.SetWaitForRoom([&Asked] {
    ++Asked;
    return true;
  });
  ASSERT_TRUE(Writer.Start(Path, Formatter.Header(), nullptr));
  TRowPipeline Pipeline(Formatter, Writer);
  Pipeline.Start(2, 4, 8);
  // At four rows a chunk, 40 rows make ten chunks.
  constexpr uint64_t Count = 40;
  for (uint64_t Index = 0; Index < Count; ++Index) ASSERT_TRUE(Pipeline.Add(Index, FrameAt(Index)));
  Pipeline.Finish();
  // Without this check the test would also pass if the pipeline never filled and the wait was
  // never used.
  EXPECT_GT(Asked.load(), 0) << "the chunks in flight never reached their bound";
  EXPECT_EQ(Pipeline.RowsHanded(), Count);
  ASSERT_TRUE(Writer.Stop()) << Writer.ErrorText();
  EXPECT_EQ(ReadWhole(Path), InlineRows(Formatter, Count));
}

// The sink that makes its rows aside writes what the inline one writes, failed scans keeping
// their numbers, and counts the same rows and bytes.
TEST(RecorderRowPipeline, ASinkFormattingAsideWritesTheSameFile) {
  TTempFolder Folder;
  const TRowFormatter Formatter(rfJsonLines, AllChannels(), false);
  std::vector<std::string> Files;
  std::vector<uint64_t> Bytes;
  // 0 makes the rows inline and gives the reference; 2 makes them on threads aside.
  for (const unsigned Aside : {0u, 2u}) {
    const std::string Path = FileIn(Folder, Aside == 0 ? "inline.jsonl" : "aside.jsonl");
    TRecordingSink Sink(Formatter);
    Sink.FormatAside(Aside);
    ASSERT_TRUE(Sink.Start(Path, nullptr));
    // The first index is not 0, so a row numbered from the wrong start would differ between the
    // files or from the counts.
    Sink.Begin(5);
    for (uint64_t Index = 5; Index < 700; ++Index) {
      TScanFrame Frame = FrameAt(Index);
      Frame.Ok = Index % 97 != 0;
      Sink.Scan(Frame);
    }
    Sink.End();
    EXPECT_TRUE(Sink.Completed());
    EXPECT_FALSE(Sink.Failed());
    // Indexes 5 to 699 are 695 scans; the seven multiples of 97 among them (97 to 679) fail, which
    // leaves 688 rows.
    EXPECT_EQ(Sink.RowsQueued(), 688u);
    EXPECT_EQ(Sink.RowsWritten(), 688u);
    Bytes.push_back(Sink.BytesQueued());
    Files.push_back(ReadWhole(Path));
  }
  EXPECT_EQ(Files[1], Files[0]);
  EXPECT_EQ(Bytes[1], Bytes[0]);
}

// The device opens but refuses what is written to it, so the failure arises on the way to the file
// while scans are still coming in. It must reach the sink's state, its error text and its
// callback, the last exactly once.
TEST(RecorderRowPipeline, AFailingWriteIsStillReportedOnce) {
  const std::string Device = FullDevicePath();
  if (Device.empty()) GTEST_SKIP() << "no device here fails its writes as a full disk";
  TRecordingSink Sink(TRowFormatter(rfCsv, AllChannels(), false));
  Sink.FormatAside(2);
  std::atomic<int> Told{0};
  ASSERT_TRUE(Sink.Start(Device, [&Told] { ++Told; }));
  Sink.Begin(0);
  // The loop stops as soon as the failure shows. How many scans that takes depends on the threads,
  // so the checks wait until End has returned.
  for (uint64_t Index = 0; Index < 2000 && !Sink.Failed(); ++Index) Sink.Scan(FrameAt(Index));
  Sink.End();
  EXPECT_FALSE(Sink.Completed());
  EXPECT_TRUE(Sink.Failed());
  EXPECT_EQ(Sink.ErrorText(), Device + ": cannot write: " + DiskFullReason());
  EXPECT_EQ(Sink.RowsWritten(), 0u);
  EXPECT_EQ(Told.load(), 1);
}

}  // namespace
