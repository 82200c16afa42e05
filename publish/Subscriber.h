#pragma once
// The central recorder's client: a persistent session (clean session off, QoS 1) under a
// stable client id, every station's messages handed to a TStationRecorder, reconnecting with
// growing waits until Stop says so.

#include <functional>
#include <optional>
#include <string>

#include "BrokerUrl.h"
#include "Credentials.h"
#include "Publisher.h"
#include "StationRecorder.h"

struct TSubscribeOptions {
  TBrokerUrl Url;  // Prefix: the levels above the stations
  std::optional<TCredentials> Login;
  std::string ClientId;
  std::string CaFile;
};

// The client id a folder gets when none is given: the same folder, the same session.
std::string ClientIdForFolder(const std::string& Folder);

// Runs until Stop() holds; the fault that ended it otherwise, with Error. A client that cannot
// be made (the client library missing) ends it at once with Error and no fault.
TPublishFault RunSubscriber(const TSubscribeOptions& Options, TStationRecorder& Recorder,
                            const std::function<bool()>& Stop, std::string& Error);
