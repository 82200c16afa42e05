/*
 * Turns publishing settings typed as text into a running publisher and keeps the status bar's
 * words about it current. Start checks the texts, settles the login, lets any earlier publisher
 * go, then starts a new one and hands it to the link, which passes scans and events on to it. A
 * timer compares the status text with the one last shown and reports only a change. Letting a
 * publisher go empties the link first and says the goodbye on a separate thread, and the
 * destructor joins those threads.
 */
#include "PublishController.h"

#include "ArgumentValues.h"
#include "ChannelTable.h"
#include "Credentials.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "HostName.h"
#include "IniFiles.h"
#include "PathText.h"
#include "PublishDialog.h"
#include "RecordingMeta.h"
#include "RotatingRecording.h"
#include "TableColumns.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr const char* Section = "Publish";
// Also the longest the panel lags behind the publisher: a quarter of a second, give or take the
// timer.
constexpr int PollMs = 250;

// Only the ends are cut: "  a b " has its first character at 2 and its last at 4, so three
// characters, "a b", are kept. A text of nothing but blanks gives an empty one, which the callers
// take as not filled in.
std::string Trimmed(const std::string& Text) {
  const auto First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// Spaces go from the middle too, so "64 MB" is read as "64MB". Tabs stay, and the parsers get to
// see them.
std::string Compact(std::string Text) {
  std::erase(Text, ' ');
  return Text;
}

// "1,234,567": digits in threes, as the status bar shows a count.
std::string Grouped(uint64_t Value) {
  std::string Digits = std::to_string(Value);
  // The position is signed on purpose: with two digits it starts at -1 and the loop ends at once,
  // where an unsigned one would wrap. For 1234567 commas go in at 4 and then at 1, working from
  // the right so that earlier insertions do not shift later positions.
  for (auto At = static_cast<std::ptrdiff_t>(Digits.size()) - 3; At > 0; At -= 3)
    Digits.insert(static_cast<std::size_t>(At), 1, ',');
  return Digits;
}

std::vector<int> AllChannels() {
  std::vector<int> Channels(ChannelCount);
  for (int C = 0; C < ChannelCount; ++C) Channels[static_cast<std::size_t>(C)] = C;
  return Channels;
}

}  // namespace

// Fields are checked from the top row down and the first fault ends the check, so one fault is
// told at a time. An empty spool size, batch or interval leaves the value TPublishOptions starts
// with.
bool PublishOptionsOf(const TPublishSettings& Settings, TPublishOptions& Options,
                      TPublishSettingsFault& Fault) {
  const auto Refuse = [&Fault](TPublishField Field, std::string Text) {
    Fault = {Field, std::move(Text)};
    return false;
  };
  TPublishOptions Made;
  std::string Error;
  const std::optional<TBrokerUrl> Url = ParseBrokerUrl(Trimmed(Settings.Url), Error);
  if (!Url) return Refuse(pfUrl, Error);
  Made.Url = *Url;
  Made.Station = Trimmed(Settings.Station);
  // The host's name goes through the same check as a typed one, since it too becomes a level of
  // the topic.
  if (Made.Station.empty()) Made.Station = HostName();
  if (Made.Station.empty() || Made.Station.find_first_of("/+#") != std::string::npos)
    return Refuse(pfStation, "'" + Made.Station + "' cannot be a topic level (no '/', '+' or '#')");
  Made.CaFile = Trimmed(Settings.CaFile);
  Made.SpoolFolder = Trimmed(Settings.Spool);
  if (const std::string Size = Compact(Settings.SpoolSize); !Size.empty()) {
    TRotation Bound;
    // The rotation parser also knows ages and row counts, so a text with either is refused here
    // even when it names a size as well: "1h,64MB" is a fault, "64MB" is not.
    if (!ParseRotation(Size, Bound, Error) || !Bound.MaxBytes || Bound.MaxAge || Bound.MaxRows)
      return Refuse(pfSpoolSize, "\"" + Settings.SpoolSize + "\" is not a size such as 64MB");
    Made.SpoolBytes = *Bound.MaxBytes;
  }
  if (const std::string Batch = Compact(Settings.Batch); !Batch.empty()) {
    std::size_t Scans = 0;
    const auto Read = std::from_chars(Batch.data(), Batch.data() + Batch.size(), Scans);
    // The whole text must be used up: "50x" stops at the x and is refused, as are "-5", a number
    // too large for the type, and 0.
    if (Read.ec != std::errc() || Read.ptr != Batch.data() + Batch.size() || Scans == 0)
      return Refuse(pfBatch, "\"" + Settings.Batch + "\" is not a count of scans");
    Made.BatchScans = Scans;
  }
  if (const std::string Interval = Compact(Settings.BatchInterval); !Interval.empty()) {
    std::chrono::microseconds Value{};
    if (!ParseDuration(Interval, false, Value, Error))
      return Refuse(pfBatchInterval, "\"" + Settings.BatchInterval + "\": " + Error);
    // The cast drops the fraction, so 1500 microseconds become 1 ms and 500 would become 0; the
    // lower bound of 1 ms keeps the interval from vanishing.
    Made.BatchInterval = std::max(std::chrono::milliseconds(1),
                                  std::chrono::duration_cast<std::chrono::milliseconds>(Value));
  }
  // Written only once each field has passed, so a refusal leaves the caller's options as they
  // were.
  Options = std::move(Made);
  return true;
}

// ---- The link ----

void TPublishController::TLink::Set(std::shared_ptr<TScanPublisher> Publisher) {
  const std::lock_guard Lock(FMutex);
  FPublisher = std::move(Publisher);
}

// Returns a copy of the pointer, not a reference: the caller's share keeps the publisher alive
// through its call even if the window's thread empties the link meanwhile.
std::shared_ptr<TScanPublisher> TPublishController::TLink::Current() const {
  const std::lock_guard Lock(FMutex);
  return FPublisher;
}

// Not under the lock: the publisher's word of batches lost comes back here as an event.
void TPublishController::TLink::Scan(const TScanFrame& Frame) {
  if (const std::shared_ptr<TScanPublisher> Publisher = Current()) Publisher->Scan(Frame);
}

void TPublishController::TLink::Event(const TEvent& Event) {
  if (const std::shared_ptr<TScanPublisher> Publisher = Current()) Publisher->Event(Event);
}

// ---- The controller ----

TPublishController::TPublishController(TForm& Form, TScanSession& Session, TSessionClock& Clock,
                                       std::string Program, std::filesystem::path Library,
                                       TEventSink* Raise)
    : FForm(Form),
      FSession(Session),
      FClock(Clock),
      FProgram(std::move(Program)),
      FLibrary(std::move(Library)),
      FRaise(Raise),
      FTimer(std::make_unique<TTimer>(nullptr)) {
  // A default only: the member is public, and whoever replaces it decides how the password is
  // obtained.
  AskPassword = [this](const std::string& User, std::string& Password) {
    return PasswordQuery(&FForm, "Publish", "Password of " + User + " on the broker:", Password);
  };
  FTimer->SetEnabled(false);
  FTimer->SetInterval(PollMs);
  FTimer->OnTimer = [this](TObject*) { Poll(); };
  FSession.Attach(FLink);
}

TPublishController::~TPublishController() {
  // Stop below ends in Changed, which would otherwise call into the owner while it is being
  // destroyed.
  OnChanged = nullptr;  // the form may be going too
  FTimer->SetEnabled(false);
  Stop();
  // Stop has only moved the last goodbye to a thread, so the waiting happens here. Threads of
  // earlier publishers are still in the list and are joined too; destroying one unjoined would end
  // the program.
  for (std::thread& Ending : FEnding) Ending.join();
  FSession.Detach(FLink);
}

// Columns and meta come from one ColumnsOf call, so the two describe the same table. The interval
// is given only while the session runs; otherwise it is left out.
std::string TPublishController::MetaOf(const TChannelTable& Table,
                                       std::vector<TRowColumn>& Columns) const {
  TTableColumns Made = ColumnsOf(Table, AllChannels(), false);
  Columns = std::move(Made.Rows);
  const std::optional<std::chrono::microseconds> Interval =
      FSession.Running() ? std::optional(std::chrono::duration_cast<std::chrono::microseconds>(
                               FSession.Interval()))
                         : std::nullopt;
  return MetaText(RecordingMetaOf(FProgram, FSession.BringUp(), PathText(FLibrary), Interval,
                                  FClock.UtcNow(), rfCsv, std::move(Made.Meta)));
}

bool TPublishController::Start(const TPublishSettings& Settings, const TChannelTable& Table,
                               TPublishSettingsFault& Fault) {
  // Kept before anything is checked, so the dialog offers the same texts again after a refusal.
  FSettings = Settings;
  // Must come before Retire, as the refusal is read from the publisher that is about to be let go.
  ForgetRefusedPassword();
  TPublishOptions Options;
  if (!PublishOptionsOf(Settings, Options, Fault)) return false;
  std::string Error;
  // Before a password is asked for: without the client library nothing can be published.
  if (!LoadBrokerClient(Error)) {
    Fault = {pfUrl, Error};
    return false;
  }
  // The login as the command line takes it: a file, else (the window's own) the user typed with
  // the password asked for, else the environment.
  const std::string User = Trimmed(Settings.User);
  if (const std::string File = Trimmed(Settings.Credentials); !File.empty()) {
    TCredentials Login;
    if (!ReadCredentialsFile(File, Login, Error)) {
      Fault = {pfCredentials, Error};
      return false;
    }
    Options.Login = std::move(Login);
  } else if (!User.empty()) {
    // The kept password serves only the user it was typed for; another name in the row asks again.
    // Once given it stays, even if a later step of this start fails.
    if (!FPassword || FPasswordUser != User) {
      std::string Password;
      if (!AskPassword || !AskPassword(User, Password)) {
        Fault = {pfUser, "no password given for " + User};
        return false;
      }
      FPassword = std::move(Password);
      FPasswordUser = User;
    }
    Options.Login = TCredentials{User, *FPassword};
  } else {
    Options.Login = CredentialsFromEnvironment();
  }
  Options.Meta = MetaOf(Table, Options.Columns);
  // Worked out before Options is moved into the publisher, but stored only when the start
  // succeeds.
  const std::string Warning = ClearPasswordWarning(Options.Url, Options.Login);
  // One station, one client: the last publisher says its goodbye before the next one starts.
  Retire();
  auto Publisher = std::make_shared<TScanPublisher>(std::move(Options), FRaise);
  if (!Publisher->Start(Error)) {
    Fault = {pfSpool, Error};
    return false;
  }
  FWarning = Warning;
  FPublisher = std::move(Publisher);
  // The link gets the publisher only after its start succeeded, so no scan or event reaches one
  // that is not running.
  FLink.Set(FPublisher);
  // Recorded before the timer starts, so the first poll does not report again what Changed tells
  // below.
  FShown = PanelText();
  FTimer->SetEnabled(true);
  if (!FWarning.empty()) ShowMessageBox(&FForm, "Publish", FWarning, mtWarning);
  Changed();
  return true;
}

void TPublishController::Stop() {
  ForgetRefusedPassword();
  Retire();
}

void TPublishController::Retire() {
  if (!FPublisher) return;
  // Emptied while FPublisher still holds its share, so the link is not the last owner and no
  // publisher is destroyed under the link's lock.
  FLink.Set(nullptr);
  FTimer->SetEnabled(false);
  // The last scans and the goodbye may wait on the broker: not on the window's thread.
  FEnding.emplace_back([Publisher = std::move(FPublisher)] { Publisher->End(); });
  FPublisher.reset();
  FShown.clear();
  Changed();
}

void TPublishController::MetaChanged(const TChannelTable& Table) {
  if (!FPublisher) return;
  std::vector<TRowColumn> Columns;
  std::string Meta = MetaOf(Table, Columns);
  // Both are handed over in one call because the rows and the meta that describes them have to
  // match.
  FPublisher->SetMeta(std::move(Columns), std::move(Meta));
}

void TPublishController::Edit(const TChannelTable& Table) {
  TPublishDialog Dialog(*this, Table);
  Dialog.Execute(&FForm);
}

// The order of the tests decides what is told: a refusal outranks everything, and a connection
// hides any backlog. Away from the broker, waiting scans come before the error, so 1234 of them
// read "spooling 1,234 scans" even when an error is known.
std::string TPublishController::PanelText() const {
  if (!FPublisher) return {};
  const TScanPublisher& Publisher = *FPublisher;
  if (Publisher.Fault() != TPublishFault::None)
    return "Publishing: refused: " + Publisher.LastError();
  if (Publisher.Connected()) return "Publishing: connected";
  if (const uint64_t Waiting = Publisher.ScansWaiting(); Waiting > 0)
    return "Publishing: spooling " + Grouped(Waiting) + (Waiting == 1 ? " scan" : " scans");
  const std::string Error = Publisher.LastError();
  return Error.empty() ? "Publishing: connecting" : "Publishing: broker away: " + Error;
}

// A password the broker refused is asked for again at the next start.
void TPublishController::ForgetRefusedPassword() {
  // The user's name may stay behind: Start looks for the password first and asks when there is
  // none.
  if (FPublisher && FPublisher->Fault() == TPublishFault::LoginRefused) FPassword.reset();
}

void TPublishController::Poll() {
  ForgetRefusedPassword();
  std::string Text = PanelText();
  // Most of the cost of polling ends here: unchanged words cause no repaint or menu update through
  // OnChanged.
  if (Text == FShown) return;
  FShown = std::move(Text);
  Changed();
}

void TPublishController::Load(const TIniFile& Settings) {
  // A fresh settings object supplies the defaults, so a key absent from the file gives the same
  // value as a first run, such as "50" scans per batch.
  const TPublishSettings Defaults;
  const auto Read = [&Settings](const char* Name, const std::string& Default) {
    return Settings.ReadString(Section, Name, Default);
  };
  FSettings.Url = Read("Url", Defaults.Url);
  FSettings.Station = Read("Station", Defaults.Station);
  FSettings.User = Read("User", Defaults.User);
  FSettings.Credentials = Read("Credentials", Defaults.Credentials);
  FSettings.CaFile = Read("CaFile", Defaults.CaFile);
  FSettings.Spool = Read("Spool", Defaults.Spool);
  FSettings.SpoolSize = Read("SpoolSize", Defaults.SpoolSize);
  FSettings.Batch = Read("Batch", Defaults.Batch);
  FSettings.BatchInterval = Read("BatchInterval", Defaults.BatchInterval);
}

// The password is never among them.
void TPublishController::Save(TIniFile& Settings) const {
  // These are the texts as last given to Start, checked or not, under the key names Load reads.
  Settings.WriteString(Section, "Url", FSettings.Url);
  Settings.WriteString(Section, "Station", FSettings.Station);
  Settings.WriteString(Section, "User", FSettings.User);
  Settings.WriteString(Section, "Credentials", FSettings.Credentials);
  Settings.WriteString(Section, "CaFile", FSettings.CaFile);
  Settings.WriteString(Section, "Spool", FSettings.Spool);
  Settings.WriteString(Section, "SpoolSize", FSettings.SpoolSize);
  Settings.WriteString(Section, "Batch", FSettings.Batch);
  Settings.WriteString(Section, "BatchInterval", FSettings.BatchInterval);
}
