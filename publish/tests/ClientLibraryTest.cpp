// The broker's client library loaded on first use: the system's loads whole, and one missing or
// lacking a function is a refusal with its reason from every client, never a crash or a hang.
#include "ClientLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Publisher.h"
#include "StationClient.h"
#include "StationRecorder.h"
#include "Subscriber.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono_literals;

TEST(ClientLibrary, TheSystemsLibraryLoadsWithEveryFunctionItsClientsCall) {
  TClientLibrary Table;
  std::string Error;
  ASSERT_TRUE(OpenClientLibrary(ClientLibraryFile, Table, Error)) << Error;
  ASSERT_NE(Table.StrError, nullptr);
  EXPECT_STREQ(Table.StrError(MOSQ_ERR_NO_CONN), "The client is not currently connected.");
  // Made and destroyed through the table, as the clients do.
  Table.LibInit();
  mosquitto* Client = Table.New("quillonscan-table-test", true, nullptr);
  ASSERT_NE(Client, nullptr);
  EXPECT_EQ(Table.Publish(Client, nullptr, "t", 1, "x", 1, false), MOSQ_ERR_NO_CONN);
  Table.Destroy(Client);
}

TEST(ClientLibrary, AFileMissingOrLackingTheFunctionsIsRefusedNamingItAndTheReason) {
  const TTempFolder Folder;
  struct TCase {
    std::string File;
    std::string Says;
  };
  const TCase Cases[] = {
      {(Folder.Path() / "libmosquitto.so.1").string(),
       "cannot be loaded: " + (Folder.Path() / "libmosquitto.so.1").string() +
           ": cannot open shared object file"},
      // A library of the system's that is no client library.
      {"libm.so.6", "lacks mosquitto_lib_init: "},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.File);
    TClientLibrary Table;
    std::string Error;
    EXPECT_FALSE(OpenClientLibrary(Case.File, Table, Error));
    EXPECT_NE(Error.find("the broker's client library " + Case.File + " "), std::string::npos)
        << Error;
    EXPECT_NE(Error.find(Case.Says), std::string::npos) << Error;
    EXPECT_EQ(Error.find('\n'), std::string::npos) << Error;
    EXPECT_EQ(Table.New, nullptr);
  }
}

// The process's one load, of a file that is not there: each client refuses as it does when it
// cannot be made, with the loader's reason.
TEST(ClientLibrary, WithTheLibraryMissingEveryClientRefusesWithTheReason) {
  const TTempFolder Folder;
  const std::string Missing = (Folder.Path() / "libmosquitto.so.1").string();
  SetClientLibraryFileForTests(Missing);
  const std::string Reason =
      "the broker's client library " + Missing + " cannot be loaded: " + Missing + ":";

  std::string Error;
  EXPECT_EQ(LoadClientLibrary(Error), nullptr);
  EXPECT_EQ(Error.rfind(Reason, 0), 0u) << Error;

  TPublishOptions Publish;
  Publish.Url.Host = "127.0.0.1";
  Publish.Url.Port = 1;
  Publish.Station = "st1";
  Publish.SpoolFolder = (Folder.Path() / "spool").string();
  TScanPublisher Publisher(Publish);
  Error.clear();
  EXPECT_FALSE(Publisher.Start(Error));
  EXPECT_EQ(Error.rfind(Reason, 0), 0u) << Error;
  Publisher.End();

  std::mutex Mutex;
  std::condition_variable Told;
  std::optional<TLinkState> State;
  std::string Why;
  TStationClientOptions Station;
  Station.Url = Publish.Url;
  Station.Station = "st1";
  TStationClient Client(
      Station, [](std::string_view, std::string_view) {},
      [&](TLinkState Now, TPublishFault, const std::string& Text) {
        const std::lock_guard Lock(Mutex);
        State = Now;
        Why = Text;
        Told.notify_all();
      });
  ASSERT_TRUE(Client.Start(Error)) << Error;
  {
    std::unique_lock Lock(Mutex);
    ASSERT_TRUE(Told.wait_for(Lock, 10s, [&] { return State.has_value(); }));
    EXPECT_EQ(*State, TLinkState::Refused);
    EXPECT_EQ(Why.rfind(Reason, 0), 0u) << Why;
  }
  Client.Stop();

  TSubscribeOptions Subscribe;
  Subscribe.Url = Publish.Url;
  Subscribe.ClientId = "quillonscan-rec-test";
  TStationRecorderOptions Recording;
  Recording.Folder = (Folder.Path() / "central").string();
  TStationRecorder Recorder(
      Recording, [](const std::string&) {}, nullptr);
  int Asked = 0;
  Error.clear();
  // A client never made never waits for a stop.
  EXPECT_EQ(RunSubscriber(
                Subscribe, Recorder,
                [&] {
                  ++Asked;
                  return true;
                },
                Error),
            TPublishFault::None);
  EXPECT_EQ(Asked, 0);
  EXPECT_EQ(Error.rfind(Reason, 0), 0u) << Error;
  Recorder.End();
}

}  // namespace
