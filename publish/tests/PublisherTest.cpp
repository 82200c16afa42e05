// The publisher against the broker's own program on the loopback.
#include "Publisher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "EventLog.h"
#include "ScanMessages.h"
#include "TestBroker.h"

namespace {

using namespace std::chrono_literals;

// Channel 0 is converted by ToColumnUnit before it is published, while channel 5 keeps its reading
// as it is. ExpectScansInOrder leans on this when it compares the second value with the raw
// reading.
const std::vector<TRowColumn> Columns = {{0, "Inlet", 2, 1}, {5, "", 1, 0}};

// Builds a scan from its index alone, so ExpectScansInOrder can build the same frame again and
// needs no record of what was sent. Scan 4 completes 40 ms after scan 0 with 0.5 on channel 0 and
// -4 on channel 5, both written; scan 3 has a reading on channel 5 but does not mark it written.
TScanFrame FrameAt(uint64_t Index) {
  TScanFrame Frame;
  Frame.Index = Index;
  Frame.Ok = true;
  // Whole milliseconds, because the published time carries nothing finer: with a smaller part the
  // time read back would not equal this one.
  Frame.CompletedUtc = std::chrono::system_clock::time_point(
      std::chrono::milliseconds(1'765'000'000'000 + static_cast<int64_t>(Index) * 10));
  Frame.Readings[0] = static_cast<double>(Index) / 8;
  Frame.Readings[5] = -static_cast<double>(Index);
  Frame.Written.Set(0);
  // Every third scan leaves channel 5 unwritten, whatever its reading.
  if (Index % 3 != 0) Frame.Written.Set(5);
  return Frame;
}

// Small limits keep the tests quick: a batch closes at 7 scans or after 30 ms, and retries begin
// at 20 ms and stay within 100 ms. Tests that need a folder spool, another batch size or a drain
// time change the returned copy before they construct a publisher.
TPublishOptions OptionsFor(uint16_t Port) {
  TPublishOptions Options;
  Options.Url.Host = "127.0.0.1";
  Options.Url.Port = Port;
  Options.Url.Prefix = "plant/line1";
  Options.Station = "st1";
  Options.Columns = Columns;
  Options.Meta = "{\"program\":\"test\"}\n";
  Options.BatchScans = 7;
  Options.BatchInterval = 30ms;
  Options.FirstRetry = 20ms;
  Options.LastRetry = 100ms;
  return Options;
}

// Every scan in the batches heard, in the order heard; the batches' own checks on the way.
std::vector<TPublishedScan> ScansHeard(const std::vector<THeard>& Heard) {
  std::vector<TPublishedScan> Scans;
  for (const THeard& Each : Heard) {
    // Listeners often subscribe with a wildcard, so meta, state and event messages turn up here
    // too and are passed over.
    if (Each.Topic != "plant/line1/st1/scans") continue;
    TScanBatch Batch;
    std::string Error;
    EXPECT_TRUE(ReadScanBatch(Each.Payload, Batch, Error)) << Error;
    EXPECT_EQ(Batch.Station, "st1");
    // A batch heard as retained would reach later subscribers as if it were new; only the meta and
    // the state are meant to be kept by the broker.
    EXPECT_FALSE(Each.Retained);
    for (TPublishedScan& Scan : Batch.Scans) Scans.push_back(std::move(Scan));
  }
  return Scans;
}

// Expects scans 0 to Count - 1, each exactly once: with the size equal to Count and each index
// equal to its position, a gap, a repeat or a swap cannot pass. A failed ASSERT leaves only this
// function, so the calling test goes on.
void ExpectScansInOrder(const std::vector<TPublishedScan>& Scans, uint64_t Count) {
  ASSERT_EQ(Scans.size(), Count);
  for (uint64_t I = 0; I < Count; ++I) {
    const TScanFrame Frame = FrameAt(I);
    EXPECT_EQ(Scans[I].Index, I);
    EXPECT_EQ(Scans[I].Utc, Frame.CompletedUtc);
    // Stops here if the width is wrong, since both values are indexed below.
    ASSERT_EQ(Scans[I].Values.size(), 2u);
    EXPECT_EQ(Scans[I].Values[0], ToColumnUnit(Columns[0], Frame.Readings[0]));
    // The same rule as in FrameAt: scans 0, 3, 6 and so on have no value for channel 5, which must
    // read back as empty and not as the reading the frame held.
    if (I % 3 == 0)
      EXPECT_FALSE(Scans[I].Values[1]) << I;
    else
      EXPECT_EQ(Scans[I].Values[1], Frame.Readings[5]);
  }
}

// The folder must exist already, because directory_iterator throws on a missing one. Each
// comparison adds 0 or 1 to the count.
std::size_t SpooledFiles(const std::string& Folder) {
  std::size_t Count = 0;
  for (const auto& Each : std::filesystem::directory_iterator(Folder))
    Count += Each.path().extension() == ".msg";
  return Count;
}

// Keeps a copy of each event in the order raised. It takes no lock, so Events may be read only on
// the thread the events come on, or once nothing raises more.
class TEventsHeard final : public TEventSink {
 public:
  void Event(const TEvent& Event) override { Events.push_back(Event); }
  std::vector<TEvent> Events;
};

}  // namespace

// The listener subscribes before the publisher starts, so it hears the run from its first message:
// meta, online, the batches and events, then offline. The scans and the other messages are then
// checked apart, each group for its exact order.
TEST(Publisher, SendsEveryScanOnceInOrderWithTheStationsMetaStateAndEvents) {
  TTestBroker Broker;
  ASSERT_TRUE(Broker.Start());
  TListener Listener(Broker.Port(), "plant/line1/#");
  ASSERT_TRUE(Listener.Subscribed());

  TScanPublisher Publisher(OptionsFor(Broker.Port()));
  std::string Error;
  ASSERT_TRUE(Publisher.Start(Error)) << Error;
  TEvent Raised;
  Raised.Kind = TEventKind::AlarmRaised;
  Raised.Scan = 40;
  Raised.Channel = 0;
  Raised.ChannelName = "Inlet";
  Raised.Value = 6.0;
  Raised.Text = "above 5";
  for (uint64_t I = 0; I < 100; ++I) {
    Publisher.Scan(FrameAt(I));
    if (I == 40 || I == 70) Publisher.Event(Raised);
    // Ten pauses of 5 ms stretch the run past the 30 ms batch interval, so the publisher's thread
    // works while scans still arrive and not only at the end.
    if (I % 10 == 0) std::this_thread::sleep_for(5ms);
  }
  TScanFrame Failed = FrameAt(100);
  // A failed scan must not be published: index 100 is handed over, yet exactly the 100 scans 0 to
  // 99 are expected below.
  Failed.Ok = false;
  Publisher.Scan(Failed);
  Publisher.End();
  EXPECT_EQ(Publisher.DroppedBatches(), 0u);
  EXPECT_EQ(Publisher.LeftInSpool(), 0u);
  EXPECT_EQ(Publisher.Fault(), TPublishFault::None);

  // End returning says nothing of how far the listener has got. The offline state is the run's
  // last message, so once it is heard the list is complete; the empty check comes first because
  // back() needs an element.
  ASSERT_TRUE(Listener.WaitFor([](const std::vector<THeard>& Heard) {
    return !Heard.empty() && Heard.back().Topic == "plant/line1/st1/state" &&
           Heard.back().Payload == "offline";
  }));
  const std::vector<THeard> Heard = Listener.Heard();
  ExpectScansInOrder(ScansHeard(Heard), 100);

  std::vector<std::string> Others;
  for (const THeard& Each : Heard)
    if (Each.Topic != "plant/line1/st1/scans") Others.push_back(Each.Topic + " " + Each.Payload);
  // Each event numbered in the run's order, the rest of its line as the log writes it.
  std::string Lines[2];
  for (uint64_t Seq = 1; Seq <= 2; ++Seq) {
    // Raised carries no number of its own and is handed over twice, so the expected lines differ
    // only in Seq, 1 and then 2.
    TEvent Numbered = Raised;
    Numbered.Seq = Seq;
    AppendEventLine(Lines[Seq - 1], Numbered);
    // The log line ends with a line break that the message does not have.
    Lines[Seq - 1].pop_back();
  }
  EXPECT_EQ(Others, (std::vector<std::string>{
                        "plant/line1/st1/meta {\"program\":\"test\"}\n",
                        "plant/line1/st1/state online",
                        "plant/line1/st1/events " + Lines[0],
                        "plant/line1/st1/events " + Lines[1],
                        "plant/line1/st1/state offline",
                    }));
  // The event follows the scans before it, the scan it names included.
  std::size_t EventAt = 0, LastBatchBefore = 0;
  for (std::size_t I = 0; I < Heard.size(); ++I) {
    if (Heard[I].Topic == "plant/line1/st1/events") EventAt = I;
    TScanBatch Batch;
    std::string Ignored;
    if (Heard[I].Topic == "plant/line1/st1/scans" &&
        ReadScanBatch(Heard[I].Payload, Batch, Ignored) && Batch.Last == 40)
      LastBatchBefore = I;
  }
  EXPECT_LT(LastBatchBefore, EventAt);

  // Retained for a receiver that comes later: the meta and the last state.
  TListener Later(Broker.Port(), "plant/line1/st1/+");
  ASSERT_TRUE(Later.WaitFor([](const std::vector<THeard>& Now) { return Now.size() >= 2; }));
  // Two messages are already there; the pause gives an unwanted third the time to arrive. The + in
  // the filter also matches scans and events, so either being retained would show up as an extra
  // message.
  std::this_thread::sleep_for(100ms);
  const auto Retained = Later.Heard();
  ASSERT_EQ(Retained.size(), 2u);
  for (const THeard& Each : Retained) EXPECT_TRUE(Each.Retained) << Each.Topic;
}

TEST(Publisher, SpoolsWhileTheBrokerIsAwayAndSendsInOrderWhenItComes) {
  TTestBroker Broker;
  TTempFolder Spool;
  // The broker has its port before it is started, so the publisher can be pointed at it while
  // nothing answers there yet.
  TPublishOptions Options = OptionsFor(Broker.Port());
  Options.SpoolFolder = (Spool.Path() / "spool").string();
  TScanPublisher Publisher(Options);
  std::string Error;
  ASSERT_TRUE(Publisher.Start(Error)) << Error;
  for (uint64_t I = 0; I < 60; ++I) Publisher.Scan(FrameAt(I));
  // Long enough for a connection attempt to fail and for the last 4 of the 60 scans, which do not
  // fill a batch of 7, to be closed by the 30 ms interval.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(Publisher.Connected());
  EXPECT_NE(Publisher.LastError().find("127.0.0.1:" + std::to_string(Broker.Port())),
            std::string::npos)
      << Publisher.LastError();
  EXPECT_GT(SpooledFiles(Options.SpoolFolder), 0u);

  ASSERT_TRUE(Broker.Start());
  TListener Listener(Broker.Port(), "plant/line1/st1/scans");
  for (uint64_t I = 60; I < 90; ++I) Publisher.Scan(FrameAt(I));
  ASSERT_TRUE(Listener.WaitFor(
      [](const std::vector<THeard>& Heard) { return ScansHeard(Heard).size() >= 90; }));
  Publisher.End();
  // Nothing heard twice, nothing out of order, nothing left behind.
  ExpectScansInOrder(ScansHeard(Listener.Heard()), 90);
  EXPECT_EQ(SpooledFiles(Options.SpoolFolder), 0u);
  EXPECT_EQ(Publisher.DroppedBatches(), 0u);
}

// Two publishers use one spool folder in turn. The first never meets a broker and leaves its
// batches on disk; the second must send those before anything of its own. The scan indices run on
// from 19 to 20, so one check covers the order across both runs.
TEST(Publisher, AFolderSpoolLeftByOneRunIsSentByTheNext) {
  TTestBroker Broker;
  TTempFolder Spool;
  TPublishOptions Options = OptionsFor(Broker.Port());
  Options.SpoolFolder = (Spool.Path() / "spool").string();
  // With no drain time End does not wait for the absent broker, and what is unsent stays in the
  // folder.
  Options.DrainTime = 0ms;
  {
    // The inner scope destroys this publisher before the next one opens the same folder.
    TScanPublisher Away(Options);
    std::string Error;
    ASSERT_TRUE(Away.Start(Error)) << Error;
    for (uint64_t I = 0; I < 20; ++I) Away.Scan(FrameAt(I));
    Away.End();
    EXPECT_EQ(Away.LeftInSpool(), 3u);  // batches of 7, 7 and 6
  }
  ASSERT_TRUE(Broker.Start());
  TListener Listener(Broker.Port(), "plant/line1/st1/+");
  // Now End has up to 5 s to send the three batches left over as well as the new scans.
  Options.DrainTime = 5s;
  Options.Meta = "{\"program\":\"next\"}\n";
  TScanPublisher Next(Options);
  std::string Error;
  ASSERT_TRUE(Next.Start(Error)) << Error;
  for (uint64_t I = 20; I < 30; ++I) Next.Scan(FrameAt(I));
  Next.End();
  EXPECT_EQ(Next.LeftInSpool(), 0u);
  ASSERT_TRUE(Listener.WaitFor(
      [](const std::vector<THeard>& Heard) { return ScansHeard(Heard).size() >= 30; }));
  const std::vector<THeard> Heard = Listener.Heard();
  ExpectScansInOrder(ScansHeard(Heard), 30);
  // The earlier run's scans before the next run's meta, its own after it.
  std::size_t MetaAt = Heard.size();
  // Finds the first meta. MetaAt starts at Heard.size() to stand for none found, which the
  // assertion after the loop turns into a failure before the index is used.
  for (std::size_t I = 0; I < Heard.size(); ++I)
    if (Heard[I].Topic == "plant/line1/st1/meta") MetaAt = std::min(MetaAt, I);
  ASSERT_LT(MetaAt, Heard.size());
  // The first run never connected, and the meta it started with is not sent on its behalf: the
  // first one heard is already the second run's.
  EXPECT_EQ(Heard[MetaAt].Payload, Options.Meta);
  EXPECT_EQ(ScansHeard({Heard.begin(), Heard.begin() + static_cast<std::ptrdiff_t>(MetaAt)}).size(),
            20u);
}

// A meta changed while the broker is away goes in its place among the batches: the scans
// before it are read with the columns they were formatted with, those after with the new ones.
TEST(Publisher, AMetaChangedWhileTheBrokerIsAwayGoesBetweenTheBatchesItParts) {
  TTestBroker Broker;
  TTempFolder Spool;
  TPublishOptions Options = OptionsFor(Broker.Port());
  Options.SpoolFolder = (Spool.Path() / "spool").string();
  Options.DrainTime = 0ms;
  const std::string Renamed = "{\"program\":\"renamed\"}\n";
  {
    TScanPublisher Away(Options);
    std::string Error;
    ASSERT_TRUE(Away.Start(Error)) << Error;
    for (uint64_t I = 0; I < 5; ++I) Away.Scan(FrameAt(I));
    // Five scans do not fill a batch of 7, but the new meta has to close it, or scans 0 to 7 would
    // share batches under two sets of columns. From here on a scan has one value in place of two,
    // so the test compares indices and not whole scans.
    Away.SetMeta({{0, "Outlet", 4, 0}}, Renamed);
    for (uint64_t I = 5; I < 8; ++I) Away.Scan(FrameAt(I));
    Away.End();
  }
  ASSERT_TRUE(Broker.Start());
  TListener Listener(Broker.Port(), "plant/line1/st1/+");
  ASSERT_TRUE(Listener.Subscribed());
  Options.DrainTime = 5s;
  TScanPublisher Next(Options);
  std::string Error;
  ASSERT_TRUE(Next.Start(Error)) << Error;
  Next.End();
  ASSERT_TRUE(Listener.WaitFor([](const std::vector<THeard>& Heard) {
    // The next run's meta goes out before its state, so a state as the newest message means that
    // meta has been heard as well. Asking for 8 scans first also keeps back() off an empty list.
    return ScansHeard(Heard).size() >= 8 && Heard.back().Topic == "plant/line1/st1/state";
  }));
  // Scans 0-4, the renamed meta, scans 5-7, then the next run's meta.
  std::vector<std::string> Order;
  for (const THeard& Each : Listener.Heard()) {
    if (Each.Topic == "plant/line1/st1/meta") {
      Order.push_back(Each.Payload == Renamed ? "renamed" : "meta");
    } else if (Each.Topic == "plant/line1/st1/scans") {
      for (const TPublishedScan& Scan : ScansHeard({Each}))
        Order.push_back(std::to_string(Scan.Index));
    }
  }
  const std::vector<std::string> Expected = {"0",       "1", "2", "3", "4",
                                             "renamed", "5", "6", "7", "meta"};
  EXPECT_EQ(Order, Expected);
}

// Nothing listens on the port, so no batch can leave and the spool has to fill. With one scan to a
// batch, batches and scans count alike: the 31 scans handed over must all be found again as either
// spooled or dropped.
TEST(Publisher, AFullSpoolDropsBatchesCountsThemAndRaisesAnEvent) {
  TEventsHeard Raised;
  TPublishOptions Options = OptionsFor(FreeLoopbackPort());
  Options.BatchScans = 1;
  Options.SpoolBytes = 1000;  // a few batches of one scan
  Options.DrainTime = 0ms;
  TScanPublisher Publisher(Options, &Raised);
  std::string Error;
  ASSERT_TRUE(Publisher.Start(Error)) << Error;
  for (uint64_t I = 0; I < 30; ++I) Publisher.Scan(FrameAt(I));
  const auto Until = std::chrono::steady_clock::now() + 10s;
  // Drops happen on the publisher's own thread, so the test polls for the first one, for 10 s at
  // most.
  while (Publisher.DroppedBatches() == 0 && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(5ms);
  ASSERT_GT(Publisher.DroppedBatches(), 0u);
  // A drop is told at a later scan, so one more scan is needed in case the loop above ended before
  // any drop was noticed.
  Publisher.Scan(FrameAt(30));
  // Raised on the session's thread at a scan after the drop, each with the drops since the last.
  ASSERT_FALSE(Raised.Events.empty());
  uint64_t Told = 0;
  for (const TEvent& Each : Raised.Events) {
    EXPECT_EQ(Each.Kind, TEventKind::PublishDropped);
    EXPECT_GT(Each.Scan, 0u);
    EXPECT_LE(Each.Scan, 30u);
    const std::size_t Space = Each.Text.find(' ');
    ASSERT_NE(Space, std::string::npos) << Each.Text;
    // The text begins with the number of batches dropped since the last event. Summed, these may
    // fall short of DroppedBatches, since a drop after the last scan has no scan left to be told
    // at, but they can never exceed it.
    Told += std::stoull(Each.Text.substr(0, Space));
    EXPECT_NE(Each.Text.find("not published: the spool is full"), std::string::npos) << Each.Text;
  }
  Publisher.End();
  EXPECT_GT(Told, 0u);
  EXPECT_LE(Told, Publisher.DroppedBatches());
  EXPECT_GT(Publisher.LeftInSpool(), 0u);
  EXPECT_EQ(Publisher.LeftInSpool() + Publisher.DroppedBatches(), 31u);
  EXPECT_EQ(Publisher.SentBatches(), 0u);
}

// Each refusal is paired with a case that differs only in the password or the CA file and must
// connect, so a fault cannot come from the rest of the setup.
TEST(Publisher, AWrongPasswordAndAnUnknownCaAreFaultsOfTheirOwn) {
  struct TCase {
    const char* Name;
    TBrokerSetup Setup;
    std::string Password;
    bool OtherCa;
    TPublishFault Fault;
  };
  const TCase Cases[] = {
      {"right password", {"station", "s3cret", false}, "s3cret", false, TPublishFault::None},
      {"wrong password", {"station", "s3cret", false}, "guess", false, TPublishFault::LoginRefused},
      {"known CA", {"", "", true}, "", false, TPublishFault::None},
      {"unknown CA", {"", "", true}, "", true, TPublishFault::TlsRefused},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTestBroker Broker(Case.Setup);
    ASSERT_TRUE(Broker.Start());
    TPublishOptions Options = OptionsFor(Broker.Port());
    if (!Case.Setup.User.empty()) Options.Login = TCredentials{Case.Setup.User, Case.Password};
    if (Case.Setup.Tls) {
      Options.Url.Tls = true;
      // TLS checks the certificate against the host asked for, so these cases use the name in
      // place of the address from OptionsFor.
      Options.Url.Host = "localhost";
      Options.CaFile = Case.OtherCa ? Broker.OtherCaFile() : Broker.CaFile();
    }
    TScanPublisher Publisher(Options);
    std::string Error;
    ASSERT_TRUE(Publisher.Start(Error)) << Error;
    const auto Until = std::chrono::steady_clock::now() + 10s;
    // Ends on a connection, a fault or 10 s, whichever is first. The refused cases end on the
    // fault and need not wait out the time.
    while (!Publisher.Connected() && Publisher.Fault() == TPublishFault::None &&
           std::chrono::steady_clock::now() < Until)
      std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Publisher.Fault(), Case.Fault) << Publisher.LastError();
    EXPECT_EQ(Publisher.Connected(), Case.Fault == TPublishFault::None) << Publisher.LastError();
    EXPECT_EQ(Publisher.LastError().find("s3cret"), std::string::npos);
    Publisher.End();
  }
}

// Between batches the thread sleeps rather than watching the socket: a batch must still go as
// soon as it is full, or as soon as it is as old as the interval, whatever the thread sleeps on.
TEST(Publisher, AnIdleLinkSendsABatchOnceFullOrDue) {
  struct TCase {
    const char* Name;
    std::chrono::milliseconds Interval;
    std::size_t BatchScans;
    uint64_t Scans;                    // each time: a batch full, or one left open for its interval
    std::chrono::milliseconds Latest;  // well within the second an idle thread sleeps at most
  };
  // Each case leaves one way for a batch to go. In "full", 5 scans fill it and the 10 s interval
  // is far off; in "due", 3 scans are nowhere near 1000, so only the 40 ms interval can send them,
  // and 440 ms is that interval plus the same 400 ms allowance.
  const TCase Cases[] = {
      {"full", 10s, 5, 5, 400ms},
      {"due", 40ms, 1000, 3, 440ms},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTestBroker Broker;
    ASSERT_TRUE(Broker.Start());
    TListener Listener(Broker.Port(), "plant/line1/st1/scans");
    ASSERT_TRUE(Listener.Subscribed());
    TPublishOptions Options = OptionsFor(Broker.Port());
    Options.BatchInterval = Case.Interval;
    Options.BatchScans = Case.BatchScans;
    TScanPublisher Publisher(Options);
    std::string Error;
    ASSERT_TRUE(Publisher.Start(Error)) << Error;
    uint64_t Next = 0;
    // The first batch takes the link past its start; the second finds the thread asleep.
    for (int Round = 1; Round <= 2; ++Round) {
      const auto Sent = std::chrono::steady_clock::now();
      for (uint64_t I = 0; I < Case.Scans; ++I) Publisher.Scan(FrameAt(Next++));
      const uint64_t Expected = Next;
      ASSERT_TRUE(Listener.WaitFor([&](const std::vector<THeard>& Heard) {
        return ScansHeard(Heard).size() >= Expected;
      })) << "round "
          << Round;
      // Only the second round is timed, because the first also includes connecting.
      if (Round == 2) {
        EXPECT_LT(std::chrono::steady_clock::now() - Sent, Case.Latest);
      }
    }
    Publisher.End();
    ExpectScansInOrder(ScansHeard(Listener.Heard()), Next);
  }
}

TEST(Publisher, AnIdleLinkNoticesTheBrokerGoneAndComesBackToIt) {
  TTestBroker Broker;
  ASSERT_TRUE(Broker.Start());
  TPublishOptions Options = OptionsFor(Broker.Port());
  Options.BatchInterval = 10s;  // no batch is due while the broker is away
  TScanPublisher Publisher(Options);
  std::string Error;
  ASSERT_TRUE(Publisher.Start(Error)) << Error;
  // Polls until Connected has the wanted value or the time is up, then reads it once more, so a
  // change during the last sleep still counts.
  const auto Within = [&](std::chrono::milliseconds Time, bool Connected) {
    const auto Until = std::chrono::steady_clock::now() + Time;
    while (Publisher.Connected() != Connected && std::chrono::steady_clock::now() < Until)
      std::this_thread::sleep_for(5ms);
    return Publisher.Connected() == Connected;
  };
  ASSERT_TRUE(Within(10s, true)) << Publisher.LastError();
  Broker.Stop();
  // An idle thread may sleep for up to a second, so the loss need not show at once; 3 s leaves
  // room for that.
  EXPECT_TRUE(Within(3s, false));
  ASSERT_TRUE(Broker.Start());
  TListener Listener(Broker.Port(), "plant/line1/st1/scans");
  ASSERT_TRUE(Listener.Subscribed());
  ASSERT_TRUE(Within(10s, true)) << Publisher.LastError();
  // With a 10 s interval only full batches go within the 5 s wait below: 14 scans make two of 7,
  // whereas a 15th would stay in an open batch.
  for (uint64_t I = 0; I < 14; ++I) Publisher.Scan(FrameAt(I));  // two full batches
  ASSERT_TRUE(Listener.WaitFor(
      [](const std::vector<THeard>& Heard) { return ScansHeard(Heard).size() >= 14; }, 5s));
  Publisher.End();
  ExpectScansInOrder(ScansHeard(Listener.Heard()), 14);
}

// SetMeta is called before any connection exists, with scans waiting on both sides of it. Once all
// is sent, a late subscriber must find only the newer meta retained.
TEST(Publisher, ANewMetaWhileTheBrokerIsAwayIsTheOneItPublishesOnConnecting) {
  TTestBroker Broker;  // not yet started
  TPublishOptions Options = OptionsFor(Broker.Port());
  TScanPublisher Publisher(Options);
  std::string Error;
  ASSERT_TRUE(Publisher.Start(Error)) << Error;
  for (uint64_t I = 0; I < 5; ++I) Publisher.Scan(FrameAt(I));
  const std::vector<TRowColumn> Renamed = {{0, "Outlet", 4, 0}, {5, "", 1, 0}};
  Publisher.SetMeta(Renamed, "{\"program\":\"again\"}\n");
  for (uint64_t I = 5; I < 8; ++I) Publisher.Scan(FrameAt(I));
  // Scans formatted before and after the new meta count alike, 5 and 3, and replacing the meta
  // loses none of them.
  EXPECT_EQ(Publisher.ScansWaiting(), 8u);

  ASSERT_TRUE(Broker.Start());
  const auto Until = std::chrono::steady_clock::now() + 20s;
  while (Publisher.ScansWaiting() > 0 && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(Publisher.ScansWaiting(), 0u);
  Publisher.End();

  // Retained: the newest meta alone.
  TListener Later(Broker.Port(), "plant/line1/st1/meta");
  ASSERT_TRUE(Later.WaitFor([](const std::vector<THeard>& Now) { return !Now.empty(); }));
  std::this_thread::sleep_for(100ms);
  const std::vector<THeard> Meta = Later.Heard();
  ASSERT_EQ(Meta.size(), 1u);
  EXPECT_EQ(Meta[0].Payload, "{\"program\":\"again\"}\n");
}
