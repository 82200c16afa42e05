/*
 * Checks a bounded first-in, first-out store of messages, kept either in memory or in a folder.
 * Messages are pushed at the newest end and taken from either end, while the byte count must
 * follow each step. Folder spools are also opened a second time, to show that what was left comes
 * back in the same order.
 */
#include "Spool.h"

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace {

// Reads by position and removes nothing, so a test can look at the whole queue and carry on with
// it.
std::vector<std::string> Payloads(const TSpool& Spool) {
  std::vector<std::string> Out;
  std::string Topic, Payload;
  for (std::size_t I = 0; I < Spool.Count(); ++I) {
    EXPECT_TRUE(Spool.Read(I, Topic, Payload));
    Out.push_back(Topic + "|" + Payload);
  }
  return Out;
}

}  // namespace

TEST(Spool, KeepsOrderAndBoundInMemoryAndInAFolder) {
  TTempFolder Folder;
  for (const std::string& Where : {std::string(), (Folder.Path() / "spool").string()}) {
    TSpool Spool;
    std::string Error;
    ASSERT_TRUE(Spool.Open(Where, 30, Error)) << Error;
    EXPECT_TRUE(Spool.Push("scans", "aaaa"));   // 10 bytes with the topic and its LF
    EXPECT_TRUE(Spool.Push("events", "b\nb"));  // 10
    // This needs 5 + 1 + 12 = 18 bytes on top of 20, past the bound of 30. The refusal must change
    // nothing: the next message of 10 still fits and fills the bound exactly.
    EXPECT_FALSE(Spool.Push("scans", "cccccccccccc")) << "past the bound";
    EXPECT_TRUE(Spool.Push("scans", "dddd"));
    EXPECT_EQ(Spool.Bytes(), 30u);
    EXPECT_EQ(Payloads(Spool),
              (std::vector<std::string>{"scans|aaaa", "events|b\nb", "scans|dddd"}));
    Spool.PopFront();
    EXPECT_TRUE(Spool.Push("scans", "eeee"));
    EXPECT_EQ(Payloads(Spool),
              (std::vector<std::string>{"events|b\nb", "scans|dddd", "scans|eeee"}));
  }
}

TEST(Spool, AFolderKeepsItsMessagesForTheNextRun) {
  TTempFolder Folder;
  const std::string Where = (Folder.Path() / "spool").string();
  std::string Error;
  {
    TSpool Spool;
    ASSERT_TRUE(Spool.Open(Where, 1000, Error)) << Error;
    for (int I = 0; I < 12; ++I) ASSERT_TRUE(Spool.Push("scans", std::to_string(I)));
    // Takes out "0", so 11 of the 12 remain, from "1" to "11".
    Spool.PopFront();
  }
  TSpool Again;
  ASSERT_TRUE(Again.Open(Where, 1000, Error)) << Error;
  ASSERT_EQ(Again.Count(), 11u);
  // Past ten the names still sort as sent; new ones come after the old.
  ASSERT_TRUE(Again.Push("scans", "new"));
  const auto Read = Payloads(Again);
  EXPECT_EQ(Read.front(), "scans|1");
  EXPECT_EQ(Read[10], "scans|11");
  EXPECT_EQ(Read.back(), "scans|new");
  // "1" to "9" take 5 + 1 + 1 = 7 bytes each, "10" and "11" take 8, and "new" takes 9: 88 in all,
  // so the count includes messages found on opening.
  EXPECT_EQ(Again.Bytes(), 9u * 7 + 2 * 8 + 9);

  // A folder that cannot be made is refused.
  TSpool Bad;
  EXPECT_FALSE(Bad.Open(Where + "/00000000000000000002.msg/x", 1000, Error));
  EXPECT_FALSE(Error.empty());
}

// A meta replaced before it was sent is taken back from the newest end: gone from the bound, the
// order and the folder.
TEST(Spool, TheNewestMessageTakenBackLeavesNoTrace) {
  TTempFolder Folder;
  for (const std::string& Where : {std::string(), (Folder.Path() / "spool").string()}) {
    SCOPED_TRACE(Where.empty() ? "in memory" : "in a folder");
    std::string Error;
    {
      TSpool Spool;
      ASSERT_TRUE(Spool.Open(Where, 30, Error)) << Error;
      ASSERT_TRUE(Spool.Push("scans", "aaaa"));
      ASSERT_TRUE(Spool.Push("meta", "{1}"));
      Spool.PopBack();
      EXPECT_EQ(Spool.Bytes(), 10u);
      ASSERT_TRUE(Spool.Push("meta", "{2}"));
      // 10 + 8 + 12 = 30, just the bound. Were the 8 bytes of the first meta still counted, this
      // push would be refused.
      ASSERT_TRUE(Spool.Push("scans", "bbbbbb")) << "the bound has the taken back bytes again";
      EXPECT_EQ(Payloads(Spool),
                (std::vector<std::string>{"scans|aaaa", "meta|{2}", "scans|bbbbbb"}));
    }
    if (Where.empty()) continue;
    TSpool Again;
    ASSERT_TRUE(Again.Open(Where, 30, Error)) << Error;
    EXPECT_EQ(Payloads(Again),
              (std::vector<std::string>{"scans|aaaa", "meta|{2}", "scans|bbbbbb"}));
  }
}
