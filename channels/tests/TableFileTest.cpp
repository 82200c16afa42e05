/*
 * Checks the table file in both directions: text to table, table to text, and the same through
 * files on disk. Expected tables are built with Set and compared whole, so a stray change in any
 * compared channel shows up. Bad input is checked for its exact message with line and column, and
 * for leaving the target table as it was. The round trips write a table, read it back, and compare
 * both the table and the text written from it again. The alarm columns are tested apart, since
 * they are stored through SetAlarm and not with the setup.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "PathText.h"
#include "TableFile.h"
#include "TempFolder.h"

namespace {

using TRows = std::map<int, TChannelSetup>;

// Channels that Rows leaves out stay the identity. A row that Set refuses fails the running test.
TChannelTable TableOf(const TRows& Rows) {
  TChannelTable Table;
  for (const auto& [Channel, Setup] : Rows) EXPECT_EQ(Table.Set(Channel, Setup), "");
  return Table;
}

// The defaults are those of an untouched channel, so a case names only what its row changes.
TChannelSetup SetupOf(std::string Name, std::string Unit = "V", double Scale = 1, double Offset = 0,
                      std::optional<double> Low = {}, std::optional<double> High = {},
                      bool Shown = true) {
  return {std::move(Name), std::move(Unit), Scale, Offset, Low, High, Shown};
}

TEST(TableFile, GoodFiles) {
  struct TCase {
    const char* What;
    std::string Text;
    TRows Rows;
  };
  // A missing unit column leaves the unit at "V", but an empty field in a unit column means no
  // unit; empty fields in the other optional columns give the defaults. Rows that amount to the
  // identity, such as channel 0 with shown 1, are not listed in the expected rows.
  const TCase Cases[] = {
      {"only the header", "channel\n", {}},
      {"every column",
       "channel,name,unit,scale,offset,low,high,shown\n"
       "3,Tank,kPa,25,0,0,250,yes\n"
       "4,Oven,\xC2\xB0"
       "C,100,-0.5,,1e3,0\n",
       {{3, SetupOf("Tank", "kPa", 25, 0, 0, 250)},
        {4, SetupOf("Oven",
                    "\xC2\xB0"
                    "C",
                    100, -0.5, {}, 1000, false)}}},
      {"columns in any order and case, with blanks around them",
       "Scale , CHANNEL,unit\n0.01 ,  7,mV\n",
       {{7, SetupOf("", "mV", 0.01)}}},
      {"a byte-order mark and CRLF line ends",
       "\xEF\xBB\xBF"
       "channel,name\r\n5,Tank\r\n",
       {{5, SetupOf("Tank")}}},
      {"quoted fields with doubled quotes, commas and numbers",
       "channel,name,unit,scale\n"
       "1,\"Tank \"\"A\"\"\",\"m\xC2\xB3/h, norm\",\"-2.5E2\"\n",
       {{1, SetupOf("Tank \"A\"", "m\xC2\xB3/h, norm", -250)}}},
      {"empty fields: an empty unit, the other defaults",
       "channel,unit,scale,offset,low,high,shown\n4,,,,,,\n",
       {{4, SetupOf("", "")}}},
      {"shown in its six spellings",
       "channel,shown\n0,1\n1,0\n2,TRUE\n3,False\n4,Yes\n5,no\n",
       {{1, SetupOf("", "V", 1, 0, {}, {}, false)},
        {3, SetupOf("", "V", 1, 0, {}, {}, false)},
        {5, SetupOf("", "V", 1, 0, {}, {}, false)}}},
      {"blank lines and rows of empty fields, no last line end",
       "\n\nchannel,name\n\n,\n  \n9,Tank\n\n127,Last",
       {{9, SetupOf("Tank")}, {127, SetupOf("Last")}}},
      {"leading zeros and a range of numbers",
       "channel,scale,offset,low,high\n007,1e-300,-1.7976931348623157e308,-5e-324,.5\n",
       {{7, SetupOf("", "V", 1e-300, -1.7976931348623157e308, -5e-324, 0.5)}}},
  };
  for (const TCase& Case : Cases) {
    // No case expects this name, so the comparison fails if parsing adds to the old table where it
    // should replace it.
    TChannelTable Table = TableOf({{0, SetupOf("Left over")}});
    std::string Error;
    EXPECT_TRUE(ParseTable(Case.Text, "t.csv", Table, Error)) << Case.What << ": " << Error;
    EXPECT_EQ(Table, TableOf(Case.Rows)) << Case.What;
  }
}

TEST(TableFile, BadFilesAreRefusedWholeWithWhereAndWhy) {
  // Columns count characters, not bytes: in the row with the two-byte \xC3\xBC the scale field
  // starts at column 8, where bytes would give 9. A byte-order mark is not counted either. A row
  // with too few fields is reported just past its end, one with too many at the first extra field.
  // Blank lines still count as lines, and 03 is the same channel as 3.
  const std::pair<std::string, std::string> Cases[] = {
      {"", "t.csv:1:1: no header line (channel,name,unit,scale,offset,low,high,shown)"},
      {"\n\n", "t.csv:1:1: no header line (channel,name,unit,scale,offset,low,high,shown)"},
      {"name,unit\nTank,V\n", "t.csv:1:1: no \"channel\" column"},
      {"channel,colour\n",
       "t.csv:1:9: unknown column \"colour\" (the columns are "
       "channel,name,unit,scale,offset,low,high,shown)"},
      {"\xEF\xBB\xBF"
       "channel,Name,name\n",
       "t.csv:1:14: the column \"name\" is given twice"},
      {"channel\n128\n", "t.csv:2:1: channel: 128 is outside 0-127"},
      {"channel\n-1\n", "t.csv:2:1: channel: -1 is outside 0-127"},
      {"channel\n99999999999999999999\n",
       "t.csv:2:1: channel: 99999999999999999999 is outside 0-127"},
      {"channel\n5.0\n", "t.csv:2:1: channel: \"5.0\" is not a whole number"},
      {"channel\n+5\n", "t.csv:2:1: channel: \"+5\" is not a whole number"},
      {"channel,name\n,Tank\n", "t.csv:2:1: channel: no channel number"},
      {"channel\n3\n\n03\n", "t.csv:4:1: channel: 3 is given twice (first on line 2)"},
      {"channel,scale\n3,0\n", "t.csv:2:3: scale: 0 is not allowed (a zero scale)"},
      {"channel,name,scale\n3,D\xC3\xBCse,-0.0\n",
       "t.csv:2:8: scale: -0 is not allowed (a zero scale)"},
      {"channel,scale\n3,inf\n", "t.csv:2:3: scale: \"inf\" is not a finite number"},
      {"channel,offset\n3,NaN\n", "t.csv:2:3: offset: \"NaN\" is not a finite number"},
      {"channel,low\n3,1e999\n", "t.csv:2:3: low: \"1e999\" is out of range"},
      {"channel,high\n3,\"1,5\"\n",
       "t.csv:2:3: high: \"1,5\" is not a number (the decimal point is \".\")"},
      {"channel,scale\n3,2 V\n", "t.csv:2:3: scale: \"2 V\" is not a number"},
      {"channel,low,high\n3,5,1\n", "t.csv:2:5: high: 1 is below the low limit 5"},
      {"channel,shown\n3,maybe\n",
       "t.csv:2:3: shown: \"maybe\" is not 1, 0, true, false, yes or no (any case)"},
      {"channel,name\n3,\"Tank\n4,Oven\n",
       "t.csv:2:3: the quoted field opened here is never closed"},
      {"channel,name\n3,\"Tank\"A\n", "t.csv:2:9: text after the closing quote of a field"},
      {"channel,name\n3,Ta\"nk\n",
       "t.csv:2:5: a quote inside a field that does not begin with one (write \"\")"},
      {"channel,name\n3,Tank,V\n", "t.csv:2:8: this row has 3 fields, the header 2"},
      {"channel,name,unit\r\n3,Tank\r\n", "t.csv:2:7: this row has 2 fields, the header 3"},
      {"channel,name\r3,Tank\n", "t.csv:1:13: a carriage return without a line feed"},
      {"channel,name\n3,Caf\xE9\n", "t.csv:2:6: not UTF-8 (the byte 0xE9); save the file as UTF-8"},
      {"channel,name\n3,Tank\n4,Tank\n", "t.csv:3:3: name: \"Tank\" is the name of channel 3"},
      {"channel,name\n3,12\n", "t.csv:2:3: name: \"12\" would read as a channel number or range"},
      {"channel,name\n3, Tank\n", "t.csv:2:3: name: \" Tank\" begins or ends with a space"},
      {"channel,name\n3,\"a,b\"\n",
       "t.csv:2:3: name: \"a,b\" holds a comma, which separates channels"},
      // The quoted line end belongs to the field; the line count goes on after it.
      {"channel,unit\n1,\"k\nPa\"\n2,V,x\n", "t.csv:2:3: unit: holds a control character"},
      {"channel,unit,scale\n1,\"k,\nPa\"x\n", "t.csv:3:4: text after the closing quote of a field"},
  };
  const TChannelTable Before = TableOf({{0, SetupOf("Kept")}});
  for (const auto& [Text, Message] : Cases) {
    // Each case gets its own copy, so one wrongly changed table cannot affect the next case.
    TChannelTable Table = Before;
    std::string Error;
    EXPECT_FALSE(ParseTable(Text, "t.csv", Table, Error)) << Text;
    EXPECT_EQ(Error, Message) << Text;
    EXPECT_EQ(Table, Before) << Text;
  }
}

TEST(TableFile, NothingIsHalfApplied) {
  TChannelTable Table = TableOf({{0, SetupOf("Kept")}});
  const TChannelTable Before = Table;
  std::string Error;
  // Three good rows come before the repeated channel 2, so storing rows straight into Table as
  // they are read would show here.
  EXPECT_FALSE(ParseTable("channel,name\n1,A\n2,B\n3,C\n2,D\n", "t.csv", Table, Error));
  EXPECT_EQ(Error, "t.csv:5:1: channel: 2 is given twice (first on line 3)");
  EXPECT_EQ(Table, Before);
  // A file taken replaces the whole table: channels without a row are the identity again.
  EXPECT_TRUE(ParseTable("channel,name\n1,A\n", "t.csv", Table, Error)) << Error;
  EXPECT_EQ(Table, TableOf({{1, SetupOf("A")}}));
}

TEST(TableFile, SizeLimit) {
  // Blank lines are ignored, so only the size tells these two apart.
  std::string Text = "channel\n";
  // Pads the text with blank lines to exactly the limit, which is still accepted; the one byte
  // added below takes it over.
  Text.resize(TableFileLimit, '\n');
  TChannelTable Table;
  std::string Error;
  EXPECT_TRUE(ParseTable(Text, "t.csv", Table, Error)) << Error;
  Text += '\n';
  EXPECT_FALSE(ParseTable(Text, "t.csv", Table, Error));
  EXPECT_EQ(Error, "t.csv:1:1: the file is larger than 1 MiB");
}

TEST(TableFile, TextHasEveryRowAndReadsBackTheSameTable) {
  TChannelTable Empty;
  const std::string EmptyText = TableText(Empty);
  // The first 63 characters cover the header, all of channel 0 and the start of channel 1. Unset
  // limits are written as empty fields, and no alarm columns appear because no channel sets them.
  EXPECT_EQ(EmptyText.substr(0, 63),
            "channel,name,unit,scale,offset,low,high,shown\n0,,V,1,0,,,1\n1,,V");
  // One header line and 128 channel rows, each with its line end.
  EXPECT_EQ(std::count(EmptyText.begin(), EmptyText.end(), '\n'), 129);
  EXPECT_TRUE(EmptyText.ends_with("\n127,,V,1,0,,,1\n"));

  // Values that are easily lost on the way: the smallest positive double, the lowest double, a
  // third, negative zero, quotes and commas inside fields, and characters of two to four bytes.
  // Channel 2 has an empty unit, which must not come back as "V".
  const TChannelTable Table = TableOf({
      {0, SetupOf("Tank \"A\" left", "kPa, gauge", 25, 0, 0, 250)},
      {1, SetupOf("\xE6\xB8\xA9\xE5\xBA\xA6 \xC2\xB0",
                  "\xC2\xB0"
                  "C",
                  0.1, 1.0 / 3, {}, -0.0)},
      {2, SetupOf("", "", 5e-324, -1.7976931348623157e308, -1e-300, 1e300, false)},
      {3, SetupOf("\"", "m\xC2\xB3/h, \"norm\"", -7, -0.0)},
      {127, SetupOf("Last\xF0\x9F\x98\x80", "%")},
  });
  // The numbers keep their dots where the system has a comma locale.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  const std::string Text = TableText(Table);
  TChannelTable Read;
  std::string Error;
  const bool Parsed = ParseTable(Text, "t.csv", Read, Error);
  // The locale is put back before the assertion, which would otherwise leave the function on a
  // failure and pass the changed locale on to later tests.
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(Parsed) << Error;
  EXPECT_EQ(Read, Table);
  EXPECT_EQ(TableText(Read), Text);
  // Negative zero equals zero, so the table comparison above cannot tell whether the sign
  // survived.
  EXPECT_TRUE(std::signbit(Read.Setup(3).Offset));
  // A quote inside a field is doubled and the field is quoted; a comma alone also calls for
  // quotes, as in the unit here.
  EXPECT_NE(Text.find("\n0,\"Tank \"\"A\"\" left\",\"kPa, gauge\",25,0,0,250,1\n"),
            std::string::npos);
  EXPECT_NE(Text.find("\n2,,,5e-324,-1.7976931348623157e+308,-1e-300,1e+300,0\n"),
            std::string::npos);
}

TEST(TableFile, AlarmColumns) {
  // Read, with blanks the defaults, and kept apart from the setup.
  TChannelTable Table;
  std::string Error;
  ASSERT_TRUE(
      ParseTable("channel,high,deadband,delay,latch\n3,150,2.5,4,yes\n4,1,,,\n"
                 "5,,0,0,NO\n",
                 "t.csv", Table, Error))
      << Error;
  // Channel 4 leaves its alarm fields blank and channel 5 spells the defaults out as 0, 0 and NO;
  // both must give the same default setup.
  EXPECT_EQ(Table.Alarm(3), (TAlarmSetup{2.5, 4, true}));
  EXPECT_EQ(Table.Alarm(4), TAlarmSetup{});
  EXPECT_EQ(Table.Alarm(5), TAlarmSetup{});
  EXPECT_EQ(Table.Setup(3), SetupOf("", "V", 1, 0, {}, 150));
  EXPECT_TRUE(Table.HasLimits());

  // Written only when a channel sets them, and read back the same.
  const std::string Text = TableText(Table);
  // One channel with an alarm setup adds the three columns for the whole file, so channel 0 gets
  // its defaults written as 0,0,0.
  EXPECT_TRUE(
      Text.starts_with("channel,name,unit,scale,offset,low,high,shown,deadband,delay,"
                       "latch\n0,,V,1,0,,,1,0,0,0\n"));
  EXPECT_NE(Text.find("\n3,,V,1,0,,150,1,2.5,4,1\n"), std::string::npos);
  TChannelTable Read;
  ASSERT_TRUE(ParseTable(Text, "t.csv", Read, Error)) << Error;
  EXPECT_EQ(Read, Table);
  EXPECT_EQ(TableText(Read), Text);

  // Setting the setup alone, as the channels dialog does, leaves the alarm setup as it was.
  EXPECT_EQ(Read.Set(3, TChannelSetup{}), "");
  // The identity was set just before this, so the alarm setup has to survive both a cleared setup
  // and a new one.
  EXPECT_EQ(Read.Set(3, SetupOf("Inlet")), "");
  EXPECT_EQ(Read.Alarm(3), (TAlarmSetup{2.5, 4, true}));

  // The messages quote the field as it stands in the file. A delay with too many digits for an
  // integer is still reported as out of range, not as something other than a number. The delay
  // column ends at 1000000 scans.
  const std::pair<std::string, std::string> Bad[] = {
      {"channel,deadband\n1,-0.5\n", "t.csv:2:3: deadband: \"-0.5\" is below 0"},
      {"channel,deadband\n1,x\n", "t.csv:2:3: deadband: \"x\" is not a number"},
      {"channel,name,delay\n1,A,1.5\n", "t.csv:2:5: delay: \"1.5\" is not a whole number of scans"},
      {"channel,delay\n1,-1\n", "t.csv:2:3: delay: \"-1\" is outside 0-1000000 scans"},
      {"channel,delay\n1,99999999999999999999\n",
       "t.csv:2:3: delay: \"99999999999999999999\" is outside 0-1000000 scans"},
      {"channel,latch\n1,maybe\n",
       "t.csv:2:3: latch: \"maybe\" is not 1, 0, true, false, yes or no (any case)"},
  };
  for (const auto& [BadText, Message] : Bad) {
    // Starting from a table that already has alarm setups shows that a refused file does not clear
    // them.
    TChannelTable Kept = Table;
    EXPECT_FALSE(ParseTable(BadText, "t.csv", Kept, Error)) << BadText;
    EXPECT_EQ(Error, Message);
    EXPECT_EQ(Kept, Table);
  }
}

TEST(ChannelTable, AlarmSetupRefusals) {
  TChannelTable Table;
  // Called directly, SetAlarm refuses with the same "<field>: <reason>" form as Set, and prints
  // the number itself because there is no file text to quote.
  EXPECT_EQ(Table.SetAlarm(1, {-1, 0, false}), "deadband: -1 is below 0");
  EXPECT_EQ(Table.SetAlarm(1, {std::nan(""), 0, false}), "deadband: nan is not a finite number");
  EXPECT_EQ(Table.SetAlarm(1, {0, -2, false}), "delay: -2 is below 0");
  EXPECT_EQ(Table.SetAlarm(128, {}), "channel: 128 is outside 0-127");
  EXPECT_TRUE(Table.IsDefault());
  EXPECT_FALSE(Table.HasLimits());
  // Latch alone, with no deadband, delay or limit, is enough to make the channel differ from the
  // default.
  EXPECT_EQ(Table.SetAlarm(1, {0, 0, true}), "");
  EXPECT_FALSE(Table.IsDefault(1));
}

TEST(TableFile, WritesAndReadsFiles) {
  const TTempFolder Folder;
  // The name holds a two-byte character, so the path must pass through as UTF-8 in writing and in
  // reading.
  const std::string Path = PathText(Folder.Path() / "Kan\xC3\xA4le.csv");
  const TChannelTable Table = TableOf({{3, SetupOf("Tank", "kPa", 25)}});
  std::string Error;
  // The first write creates the file and the next two replace it. The middle one stores a
  // different table, so reading Tank back shows that the last write took effect.
  ASSERT_TRUE(WriteTableFile(Path, Table, Error)) << Error;
  ASSERT_TRUE(WriteTableFile(Path, TableOf({{5, SetupOf("Oven")}}), Error)) << Error;
  ASSERT_TRUE(WriteTableFile(Path, Table, Error)) << Error;
  TChannelTable Read;
  ASSERT_TRUE(ReadTableFile(Path, Read, Error)) << Error;
  EXPECT_EQ(Read, Table);
  // Only the file itself is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()),
                          std::filesystem::directory_iterator()),
            1);

  const std::string Missing = PathText(Folder.Path() / "none.csv");
  const std::string Nowhere = PathText(Folder.Path() / "no folder" / "t.csv");
  const std::string Large = PathText(Folder.Path() / "large.csv");
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before it is read. The header line alone takes it past the limit.
  std::ofstream(PathFromText(Large), std::ios::binary) << "channel\n"
                                                       << std::string(TableFileLimit, '\n');
  const std::pair<std::string, std::string> Refused[] = {
      {Missing, Missing + ":1:1: no such file"},
      {PathText(Folder.Path()), PathText(Folder.Path()) + ":1:1: a folder, not a file"},
      {Large, Large + ":1:1: the file is larger than 1 MiB"},
  };
  for (const auto& [RefusedPath, Message] : Refused) {
    EXPECT_FALSE(ReadTableFile(RefusedPath, Read, Error));
    EXPECT_EQ(Error, Message);
    // Read still holds the table from the successful read, since each refusal must leave it alone.
    EXPECT_EQ(Read, Table);
  }
  // The folder in this path does not exist, so no scratch file can be made beside the target.
  EXPECT_FALSE(WriteTableFile(Nowhere, Table, Error));
  // The message names the file and gives the system's reason.
  const std::string Start = Nowhere + ": cannot be written: ";
  // rfind from position 0 can match only at the start, so this tests for a prefix and prints the
  // whole message on failure.
  EXPECT_EQ(Error.rfind(Start, 0), 0u) << Error;
#ifndef _WIN32
  EXPECT_EQ(Error, Start + "No such file or directory");
#else
  // The system's wording is not fixed here, so it is enough that some reason follows the prefix.
  EXPECT_GT(Error.size(), Start.size());
#endif
}

}  // namespace
