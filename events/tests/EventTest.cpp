/*
 * Checks that event kinds convert to names and back, and that a hub passes events to its listeners
 * until they are removed.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Event.h"

namespace {

TEST(Event, EveryKindHasANameThatReadsBack) {
  // Runs from 0 up to StationOffline, so a kind numbered after it would go unchecked.
  for (int K = 0; K <= static_cast<int>(TEventKind::StationOffline); ++K) {
    const auto Kind = static_cast<TEventKind>(K);
    const std::string_view Name = EventKindName(Kind);
    EXPECT_NE(Name, "unknown");
    EXPECT_EQ(EventKindOf(Name), Kind) << Name;
  }
  EXPECT_EQ(EventKindOf("alarm"), std::nullopt);
}

class TNoting final : public TEventSink {
 public:
  explicit TNoting(const char* Tag) : FTag(Tag) {}
  std::vector<std::string> Seen;
  void Event(const TEvent& E) override { Seen.push_back(FTag + E.Text); }

 private:
  // Only the pointer is kept, so the tag must outlive the sink; string literals do.
  const char* FTag;
};

TEST(Event, TheHubHandsEachEventToItsListenersInOrder) {
  TEventHub Hub;
  TNoting A("a:");
  TNoting B("b:");
  Hub.Add(A);
  Hub.Add(B);
  TEvent E;
  E.Text = "one";
  Hub.Event(E);
  Hub.Remove(A);
  E.Text = "two";
  Hub.Event(E);
  // A was removed before "two" was sent.
  EXPECT_EQ(A.Seen, std::vector<std::string>{"a:one"});
  EXPECT_EQ(B.Seen, (std::vector<std::string>{"b:one", "b:two"}));
}

}  // namespace
