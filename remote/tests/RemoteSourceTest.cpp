// A remote station as a source: fed by a real publisher through the broker's own program on the
// loopback, and through its queue directly for the bound and the order of what it keeps.
#include "RemoteSource.h"

#include <gtest/gtest.h>
#include <mosquitto.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <thread>

#include "Publisher.h"
#include "RecordingMeta.h"
#include "RunningStats.h"
#include "TestBroker.h"

namespace {

using namespace std::chrono_literals;

// Channel, name, scale and offset, in the order the values take in a batch. It has to list the
// same channels as the columns in StationMeta, since a scan with another number of values is
// refused.
const std::vector<TRowColumn> RowColumns = {{0, "Inlet", 2, 1}, {5, "", 1, 0}};

// The sidecar a station with these columns writes: Inlet in kPa (2 x volts + 1) with limits,
// channel 5 plain volts.
std::string StationMeta() {
  TRecordingMeta Meta;
  Meta.Program = "test";
  // A fixed start makes the text the same on every call, which the queue test needs when it sends
  // one meta twice and expects no change.
  Meta.Started = std::chrono::system_clock::time_point(std::chrono::seconds(1'765'000'000));
  TColumnMeta Inlet;
  Inlet.Channel = 0;
  Inlet.Name = "Inlet";
  Inlet.Unit = "kPa";
  Inlet.Scale = 2;
  Inlet.Offset = 1;
  Inlet.Low = -3;
  Inlet.High = 40;
  TColumnMeta Plain;
  Plain.Channel = 5;
  // "ch5" stands for a channel without a name of its own: the table test expects it back as an
  // empty name.
  Plain.Name = "ch5";
  Meta.Columns = {Inlet, Plain};
  return MetaText(Meta);
}

// A scan made from its index alone, so a test can work out what it sent by calling this again.
// Index 39 gives 4.875 V on channel 0 and a time 390 ms after the base.
TScanFrame FrameAt(uint64_t Index) {
  TScanFrame Frame;
  Frame.Index = Index;
  Frame.Ok = true;
  Frame.CompletedUtc = std::chrono::system_clock::time_point(
      std::chrono::milliseconds(1'765'000'000'000 + static_cast<int64_t>(Index) * 10));
  // Eighths are exact in binary, and so is 2 x volts + 1, which lets the tests compare with
  // equality: index 39 becomes exactly 10.75 kPa.
  Frame.Readings[0] = static_cast<double>(Index) / 8;
  // Set even when the scan leaves channel 5 unwritten, so only the Written bit tells a real
  // reading from a stale one.
  Frame.Readings[5] = -static_cast<double>(Index);
  Frame.Written.Set(0);
  // Every third scan leaves channel 5 unwritten.
  if (Index % 3 != 0) Frame.Written.Set(5);
  return Frame;
}

TPublishOptions PublishOptions(uint16_t Port) {
  TPublishOptions Options;
  Options.Url.Host = "127.0.0.1";
  Options.Url.Port = Port;
  Options.Url.Prefix = "plant/line1";
  Options.Station = "st1";
  Options.Columns = RowColumns;
  Options.Meta = StationMeta();
  // Neither the 40 nor the 5 scans the tests publish fill a whole number of batches of 7 (40 is 5
  // x 7 + 5).
  Options.BatchScans = 7;
  Options.BatchInterval = 30ms;
  Options.FirstRetry = 20ms;
  Options.LastRetry = 100ms;
  return Options;
}

TStationClientOptions ViewOptions(uint16_t Port) {
  TStationClientOptions Options;
  Options.Url.Host = "127.0.0.1";
  Options.Url.Port = Port;
  Options.Url.Prefix = "plant/line1";
  Options.Station = "st1";
  Options.FirstRetry = 20ms;
  Options.LastRetry = 100ms;
  return Options;
}

// A viewer: the client queues, the test's thread applies, as the window's timer does.
struct TViewer {
  // Declared before Client, whose callbacks write into it: members are destroyed in reverse order,
  // so the client goes first, while the queue still exists.
  TRemoteQueue Queue;
  TRemoteSource Source{"st1"};
  TStationClient Client;

  explicit TViewer(TStationClientOptions Options)
      : Client(
            std::move(Options),
            [this](std::string_view Kind, std::string_view Payload) {
              // Both callbacks capture this, so a viewer has to stay where it was built. They
              // touch the queue alone; Source is left to the thread that calls Until.
              Queue.Message(Kind, Payload);
            },
            [this](TLinkState State, TPublishFault Fault, const std::string& Why) {
              Queue.Link(State, Fault, Why);
            }) {}

  bool Start() {
    std::string Error;
    return Client.Start(Error);
  }
  // Applies what comes until Done holds; false after the timeout.
  bool Until(const std::function<bool(const TRemoteSource&)>& Done,
             std::chrono::milliseconds Timeout = 20s) {
    const auto End = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
      // Applied before the check and the deadline, so Done is asked at least once whatever the
      // timeout. One take may hold several messages, so Done can miss a state that lasted only
      // between two takes.
      Source.Apply(Queue.Take());
      if (Done(Source)) return true;
      if (std::chrono::steady_clock::now() > End) return false;
      std::this_thread::sleep_for(10ms);
    }
  }
};

// One message from a client of the test's own, acknowledged before it returns.
void PublishRaw(uint16_t Port, const std::string& Topic, const std::string& Payload,
                bool Retain = false) {
  mosquitto_lib_init();
  // A null id makes the library choose one, which it allows only with a clean session.
  mosquitto* Client = mosquitto_new(nullptr, true, nullptr);
  // A failed ASSERT leaves only this function, which is why it returns void; the calling test goes
  // on.
  ASSERT_NE(Client, nullptr);
  ASSERT_EQ(mosquitto_connect(Client, "127.0.0.1", Port, 10), MOSQ_ERR_SUCCESS);
  int Mid = 0;
  ASSERT_EQ(mosquitto_publish(Client, &Mid, Topic.c_str(), static_cast<int>(Payload.size()),
                              Payload.data(), 1, Retain),
            MOSQ_ERR_SUCCESS);
  // QoS 1 needs a few turns of the loop for its acknowledgement.
  for (int I = 0; I < 20; ++I) mosquitto_loop(Client, 20, 1);
  mosquitto_disconnect(Client);
  mosquitto_loop(Client, 20, 1);
  mosquitto_destroy(Client);
}

// Both ends are inclusive: BatchOf(0, 3) holds four scans. Values follow the meta's columns and
// are in the unit already, so Inlet shows the index itself; the empty second value is channel 5
// unwritten.
std::string BatchOf(uint64_t First, uint64_t Last, const std::string& Station = "st1") {
  TScanBatch Batch;
  Batch.Station = Station;
  Batch.First = First;
  Batch.Last = Last;
  for (uint64_t I = First; I <= Last; ++I) {
    TPublishedScan Scan;
    Scan.Index = I;
    Scan.Utc = FrameAt(I).CompletedUtc;
    Scan.Values = {static_cast<double>(I), std::nullopt};
    Batch.Scans.push_back(Scan);
  }
  return BatchText(Batch);
}

TEST(RemoteSource, ShowsAPublishingStationsTableScansFiguresAndState) {
  TTestBroker Broker;
  ASSERT_TRUE(Broker.Start());
  TScanPublisher Publisher(PublishOptions(Broker.Port()));
  std::string Error;
  ASSERT_TRUE(Publisher.Start(Error)) << Error;
  TViewer Viewer(ViewOptions(Broker.Port()));
  ASSERT_TRUE(Viewer.Start());
  // The meta has to be in before the first scan is published: scans that come without it have no
  // columns and are counted as unplaced.
  ASSERT_TRUE(Viewer.Until([](const TRemoteSource& S) { return S.HasMeta(); }));
  // Online once the station's retained word comes.
  ASSERT_TRUE(
      Viewer.Until([](const TRemoteSource& S) { return S.State() == TRemoteSource::ssOnline; }));
  EXPECT_EQ(Viewer.Source.Caption(), "Station st1: online");

  constexpr uint64_t Count = 40;
  for (uint64_t I = 0; I < Count; ++I) Publisher.Scan(FrameAt(I));
  ASSERT_TRUE(Viewer.Until([](const TRemoteSource& S) { return S.Scans() == Count; }))
      << Viewer.Source.Scans();

  const TRemoteSource& Source = Viewer.Source;
  // The table: the station's names, units and limits in their channels' places, only those
  // shown; values come in the unit already.
  const TChannelTable& Table = Source.Table();
  EXPECT_EQ(Table.Setup(0).Name, "Inlet");
  EXPECT_EQ(Table.Setup(0).Unit, "kPa");
  EXPECT_EQ(Table.Setup(0).Low, -3);
  EXPECT_EQ(Table.Setup(0).High, 40);
  // The station has applied its 2 x volts + 1 before sending, so scaling here as well would apply
  // it twice.
  EXPECT_EQ(Table.Setup(0).Scale, 1);
  EXPECT_TRUE(Table.Setup(5).Shown);
  EXPECT_EQ(Table.Setup(5).Name, "");
  EXPECT_EQ(Table.Setup(5).Unit, "V");
  for (const int Hidden : {1, 4, 6, 127}) EXPECT_FALSE(Table.Setup(Hidden).Shown) << Hidden;
  // Maps a channel to its place among the shown columns, -1 when it has none. The history is read
  // by that place, so column 1 below is channel 5.
  EXPECT_EQ(Source.Columns()[0], 0);
  EXPECT_EQ(Source.Columns()[5], 1);
  EXPECT_EQ(Source.Columns()[1], -1);

  // The history: one scan per index, in order, at its UTC time, gaps where unwritten.
  const TScanHistory& History = *Source.History();
  // An ASSERT, since the loop below reads Count scans and must not run on a shorter history.
  ASSERT_EQ(History.Size(), Count);
  EXPECT_EQ(Source.OriginUs(), History.TimeUs(History.FirstScan()));
  for (uint64_t I = 0; I < Count; ++I) {
    const TScanFrame Frame = FrameAt(I);
    // The history numbers its scans from FirstScan, which need not be the station's index.
    const uint64_t Scan = History.FirstScan() + I;
    const int64_t Ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Frame.CompletedUtc.time_since_epoch())
            .count();
    EXPECT_EQ(History.UtcMs(Scan), Ms);
    EXPECT_EQ(History.TimeUs(Scan), Ms * 1000);
    // The very first scan has nothing before it, so a break there is left open; later ones must
    // follow on without one.
    EXPECT_FALSE(History.BreakBefore(Scan) && I > 0) << I;
    EXPECT_EQ(History.Reading(Scan, 0), static_cast<float>(2 * Frame.Readings[0] + 1)) << I;
    // NaN marks a gap, and as it equals nothing, not even itself, it takes isnan to check for it.
    if (I % 3 == 0)
      EXPECT_TRUE(std::isnan(History.Reading(Scan, 1))) << I;
    else
      EXPECT_EQ(History.Reading(Scan, 1), static_cast<float>(Frame.Readings[5])) << I;
  }
  // The rows: the newest scan, in the unit, back to volts for the bar.
  const TScanFrame Last = FrameAt(Count - 1);
  EXPECT_EQ(Source.LastIndex(), Count - 1);
  EXPECT_EQ(Source.LastUtc(), Last.CompletedUtc);
  EXPECT_EQ(Source.Latest()[0], 2 * Last.Readings[0] + 1);
  // The way back uses the station's own figures, not the table's scale of 1: (10.75 - 1) / 2 =
  // 4.875 V.
  EXPECT_DOUBLE_EQ(Source.ToVolts(0, Source.Latest()[0]), Last.Readings[0]);
  // Index 39 is a multiple of 3, so the newest scan has channel 5 unwritten and false is expected
  // here.
  EXPECT_EQ(Source.LatestWritten().Test(5), (Count - 1) % 3 != 0);
  EXPECT_FALSE(Source.LatestWritten().Test(1));
  // The time of index 39: 39 x 10 ms after the base second.
  EXPECT_EQ(Source.Caption(), "Station st1: online, last scan 2025-12-06T05:46:40.390Z");

  // The figures: every scan once, in the unit; the unwritten ones counted apart.
  const TRunningStats& Inlet = Source.Statistics().Channel(0);
  EXPECT_EQ(Inlet.Count(), Count);
  double Sum = 0;
  for (uint64_t I = 0; I < Count; ++I) Sum += 2 * FrameAt(I).Readings[0] + 1;
  // The mean is 2 x 19.5 / 8 + 1 = 5.875. The tolerance leaves room for a running mean that rounds
  // differently from a plain sum.
  EXPECT_NEAR(Inlet.Mean(), Sum / Count, 1e-12);
  // (Count + 2) / 3 rounds up to the number of multiples of 3 from 0: 42 / 3 = 14 for 40 scans,
  // which leaves 26 written ones.
  EXPECT_EQ(Source.Statistics().Channel(5).Count(), Count - (Count + 2) / 3);
  EXPECT_EQ(Source.Again(), 0u);
  EXPECT_EQ(Source.Malformed(), 0u);

  // A station that ends says so.
  Publisher.End();
  ASSERT_TRUE(
      Viewer.Until([](const TRemoteSource& S) { return S.State() == TRemoteSource::ssOffline; }));
  // 22 is the length of the expected beginning; what follows the comma is left open.
  EXPECT_EQ(Source.Caption().substr(0, 22), "Station st1: offline, ");
}

TEST(RemoteSource, AStationGoneWithoutAWordIsOfflineByItsLastWill) {
  TTestBroker Broker;
  ASSERT_TRUE(Broker.Start());
  // The station in a process of its own, which ends without disconnecting: the broker's will.
  int Go[2];
  // The pipe keeps the station alive until the viewer has heard it; without it the child could be
  // gone before the online state was seen.
  ASSERT_EQ(::pipe(Go), 0);
  // Forked before the viewer starts its client: the child gets only the calling thread, and a lock
  // held by another one would stay locked in it.
  const pid_t Station = ::fork();
  ASSERT_GE(Station, 0);
  if (Station == 0) {
    ::close(Go[1]);
    // The child leaves through _exit, which runs no destructors: neither this publisher's, which
    // might take its leave of the broker, nor that of the copied Broker.
    TScanPublisher Publisher(PublishOptions(Broker.Port()));
    std::string Error;
    if (!Publisher.Start(Error)) ::_exit(2);
    for (uint64_t I = 0; I < 5; ++I) Publisher.Scan(FrameAt(I));
    // Blocks until the parent writes its byte or goes away. The child closed its copy of the write
    // end first, or it would never see the end of file.
    char Byte = 0;
    (void)::read(Go[0], &Byte, 1);
    ::_exit(0);
  }
  ::close(Go[0]);
  TViewer Viewer(ViewOptions(Broker.Port()));
  ASSERT_TRUE(Viewer.Start());
  // Kept and asserted later: an ASSERT at this point would return with the child neither released
  // nor waited for.
  const bool Heard = Viewer.Until([](const TRemoteSource& S) {
    return S.State() == TRemoteSource::ssOnline && S.Scans() == 5;
  });
  ASSERT_EQ(::write(Go[1], "x", 1), 1);
  ::close(Go[1]);
  int Status = 0;
  // Once this returns the child is gone, so the offline state awaited below can't be its own
  // message.
  ASSERT_EQ(::waitpid(Station, &Status, 0), Station);
  ASSERT_TRUE(Heard) << Viewer.Source.Caption();
  ASSERT_TRUE(Viewer.Until([](const TRemoteSource& S) {
    return S.State() == TRemoteSource::ssOffline;
  })) << Viewer.Source.Caption();
  // What was heard stays shown.
  EXPECT_EQ(Viewer.Source.History()->Size(), 5u);
}

TEST(RemoteSource, SkipsAMalformedMessageAndTakesWhatFollows) {
  TTestBroker Broker;
  ASSERT_TRUE(Broker.Start());
  // Retained, since the viewer subscribes only afterwards and would otherwise miss both the meta
  // and the state.
  PublishRaw(Broker.Port(), "plant/line1/st1/meta", StationMeta(), true);
  PublishRaw(Broker.Port(), "plant/line1/st1/state", "online", true);
  TViewer Viewer(ViewOptions(Broker.Port()));
  ASSERT_TRUE(Viewer.Start());
  ASSERT_TRUE(Viewer.Until(
      [](const TRemoteSource& S) { return S.State() == TRemoteSource::ssOnline && S.HasMeta(); }));
  // Each case breaks another rule: the syntax, the station's name, the number of values, the words
  // a state may have. Why is the full text expected, led by the kind of message.
  struct TCase {
    const char* Topic;
    std::string Payload;
    std::string Why;
  } const Cases[] = {
      {"scans", "not json", "scans: not JSON"},
      {"scans", BatchOf(0, 1, "other"), "scans: a batch of another station"},
      {"scans",
       R"({"station":"st1","first":0,"last":0,"scans":[{"index":0,"time":"2025-12-06T05:46:40.000Z","values":[1]}]})",
       "scans: 1 values, the meta has 2 columns"},
      {"state", "sleeping", "state: neither \"online\" nor \"offline\""},
  };
  // Counts on over the cases, as they share one viewer; waiting for the exact total ties
  // LastMalformed to the message just sent.
  uint64_t Malformed = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Why);
    PublishRaw(Broker.Port(), std::string("plant/line1/st1/") + Case.Topic, Case.Payload);
    ++Malformed;
    ASSERT_TRUE(Viewer.Until([&](const TRemoteSource& S) { return S.Malformed() == Malformed; }));
    EXPECT_EQ(Viewer.Source.LastMalformed(), Case.Why);
    // A state word that isn't understood must leave the last good one standing.
    EXPECT_EQ(Viewer.Source.State(), TRemoteSource::ssOnline);
  }
  // Uses indexes 0 to 2 although the refused batches carried 0 and 1: had any of those been kept,
  // fewer than three scans would be new here.
  PublishRaw(Broker.Port(), "plant/line1/st1/scans", BatchOf(0, 2));
  ASSERT_TRUE(Viewer.Until([](const TRemoteSource& S) { return S.Scans() == 3; }));
  EXPECT_EQ(Viewer.Source.History()->Size(), 3u);
  // Index 2 shown as sent; scaled again it would be 5.
  EXPECT_EQ(Viewer.Source.Latest()[0], 2.0);
  EXPECT_NE(Viewer.Source.Caption().find(", 4 malformed"), std::string::npos);
}

TEST(RemoteSource, ARefusedLoginOrCertificateIsTheStatesReason) {
  struct TCase {
    const char* Name;
    TBrokerSetup Setup;
    std::string Password;
    TPublishFault Fault;
    const char* Why;
  } const Cases[] = {
      {"wrong password",
       {"viewer", "s3cret", false},
       "guess",
       TPublishFault::LoginRefused,
       "the broker refused the login"},
      {"unknown CA",
       {"", "", true},
       "",
       TPublishFault::TlsRefused,
       "the broker's certificate did not verify"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTestBroker Broker(Case.Setup);
    ASSERT_TRUE(Broker.Start());
    TStationClientOptions Options = ViewOptions(Broker.Port());
    // Without a user in the setup no login is given at all, rather than an empty one.
    if (!Case.Setup.User.empty()) Options.Login = TCredentials{Case.Setup.User, Case.Password};
    if (Case.Setup.Tls) {
      Options.Url.Tls = true;
      Options.Url.Host = "localhost";
      // A CA other than the broker's own, so verifying the certificate has to fail.
      Options.CaFile = Broker.OtherCaFile();
    }
    TViewer Viewer(Options);
    // Start succeeds even in these cases: the refusal comes later, as a state of the link.
    ASSERT_TRUE(Viewer.Start());
    ASSERT_TRUE(
        Viewer.Until([](const TRemoteSource& S) { return S.State() == TRemoteSource::ssRefused; }));
    EXPECT_EQ(Viewer.Source.Fault(), Case.Fault);
    // rfind from position 0 can match only at the start, so this is a prefix test that lets more
    // detail follow.
    EXPECT_EQ(Viewer.Source.StateText().rfind(Case.Why, 0), 0u) << Viewer.Source.StateText();
    EXPECT_EQ(Viewer.Source.Caption().rfind(std::string("Station st1: ") + Case.Why, 0), 0u);
  }
}

// ---- Through the queue alone ----

TEST(RemoteQueue, KeepsEachIndexOnceAndStartsAgainWithANewRun) {
  TRemoteQueue Queue;
  TRemoteSource Source("st1");
  // Before any meta the scans have no columns to go to.
  Queue.Message("scans", BatchOf(0, 3));
  Source.Apply(Queue.Take());
  // Counted but not kept for later: the same indexes sent after the meta are taken as new, not as
  // repeats.
  EXPECT_EQ(Source.Unplaced(), 4u);
  EXPECT_EQ(Source.History(), nullptr);

  Queue.Message("meta", StationMeta());
  Queue.Message("scans", BatchOf(0, 4));
  Queue.Message("scans", BatchOf(3, 6));   // sent again in part
  Queue.Message("scans", BatchOf(9, 10));  // a gap: a new stretch in the chart
  TRemoteSource::TChanges Changes = Source.Apply(Queue.Take());
  EXPECT_TRUE(Changes.Table);
  EXPECT_TRUE(Changes.Scans);
  // 0 to 4 give five, 5 and 6 two more, 9 and 10 the last two; 3 and 4 came twice and make up
  // Again.
  EXPECT_EQ(Source.Scans(), 9u);
  EXPECT_EQ(Source.Again(), 2u);
  const TScanHistory& History = *Source.History();
  ASSERT_EQ(History.Size(), 9u);
  // Positions are dense while indexes are not: 0 to 6 fill the first seven places, so index 9
  // lands at offset 7, with the break before it.
  EXPECT_EQ(History.Reading(History.FirstScan() + 7, 0), 9.0f);
  EXPECT_TRUE(History.BreakBefore(History.FirstScan() + 7));
  EXPECT_FALSE(History.BreakBefore(History.FirstScan() + 6));

  // The same meta again (a reconnection) keeps what was heard; another run starts afresh.
  Queue.Message("meta", StationMeta());
  Changes = Source.Apply(Queue.Take());
  EXPECT_FALSE(Changes.Table);
  EXPECT_EQ(Source.History()->Size(), 9u);
  // One more space leaves the JSON as valid as before, yet counts as another run: the text
  // decides, not its meaning.
  Queue.Message("meta", StationMeta() + " ");
  // Within the old run these would be repeats; after the new meta they are the first two scans,
  // and the figures count them alone.
  Queue.Message("scans", BatchOf(0, 1));
  Changes = Source.Apply(Queue.Take());
  EXPECT_TRUE(Changes.Table);
  EXPECT_EQ(Source.History()->Size(), 2u);
  EXPECT_EQ(Source.Statistics().Channel(0).Count(), 2u);
  EXPECT_EQ(Source.LastIndex(), 1u);
}

TEST(RemoteQueue, AStationFasterThanTheViewerLosesItsOldestScansCounted) {
  // Room for 10 scans, against ten batches of 4 and one of 12: 52 in all.
  TRemoteQueue Queue(10);
  TRemoteSource Source("st1");
  Queue.Message("meta", StationMeta());
  for (uint64_t First = 0; First < 40; First += 4)
    Queue.Message("scans", BatchOf(First, First + 3));
  // A batch larger than the whole bound is dropped on its own.
  Queue.Message("scans", BatchOf(40, 51));
  const TRemoteQueue::TTaken Taken = Queue.Take();
  std::size_t Held = 0;
  for (const TScanBatch& Batch : Taken.Batches) Held += Batch.Scans.size();
  EXPECT_LE(Held, 10u);
  // No scan may vanish uncounted. If batches go whole, two of them fit, which makes 8 held and 44
  // dropped; the checks allow any split that adds up to 52.
  EXPECT_EQ(Taken.Dropped + Held, 52u);
  ASSERT_FALSE(Taken.Batches.empty());
  // The oversized batch must not push out the ones that fit, so the newest held is still 39.
  EXPECT_EQ(Taken.Batches.back().Last, 39u);
  Source.Apply(Taken);
  EXPECT_EQ(Source.Dropped(), 52u - Held);
  EXPECT_EQ(Source.LastIndex(), 39u);
  EXPECT_NE(Source.Caption().find(", " + std::to_string(52 - Held) + " scans dropped"),
            std::string::npos);
  // The queue starts empty again after a take.
  const TRemoteQueue::TTaken Next = Queue.Take();
  EXPECT_TRUE(Next.Batches.empty());
  EXPECT_EQ(Next.Dropped, 0u);
}

TEST(RemoteQueue, TheNewestWordOnTheLinkOrTheStationDecides) {
  // With Link set, State and Text describe the connection; otherwise Text is the station's state
  // message and State is unused.
  struct TStep {
    bool Link;
    TLinkState State;
    const char* Text;
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    TRemoteSource::TStationState Expected;
  } const Cases[] = {
      {"nothing yet", {}, TRemoteSource::ssConnecting},
      {"connected, no word", {{true, TLinkState::Connected, ""}}, TRemoteSource::ssConnecting},
      {"online",
       {{true, TLinkState::Connected, ""}, {false, {}, "online"}},
       TRemoteSource::ssOnline},
      {"then lost",
       {{false, {}, "online"}, {true, TLinkState::Connecting, "lost"}},
       TRemoteSource::ssConnecting},
      {"will", {{false, {}, "online"}, {false, {}, "offline"}}, TRemoteSource::ssOffline},
      {"back after a loss",
       {{false, {}, "offline"},
        {true, TLinkState::Connecting, ""},
        {true, TLinkState::Connected, ""},
        {false, {}, "online"}},
       TRemoteSource::ssOnline},
      {"refused stays",
       {{true, TLinkState::Refused, "no"}, {false, {}, "online"}},
       TRemoteSource::ssRefused},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A fresh pair for each case, so no state is carried over from the one before.
    TRemoteQueue Queue;
    TRemoteSource Source("st1");
    for (const TStep& Step : Case.Steps) {
      if (Step.Link)
        Queue.Link(Step.State, TPublishFault::None, Step.Text);
      else
        Queue.Message("state", Step.Text);
    }
    // All steps are applied in one take, so their order has to survive the queue: "online" before
    // a loss gives connecting, after the reconnection it gives online.
    Source.Apply(Queue.Take());
    EXPECT_EQ(Source.State(), Case.Expected) << Source.Caption();
  }
}

}  // namespace
