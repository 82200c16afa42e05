#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Event.h"

namespace {

TEST(Event, EveryKindHasANameThatReadsBack) {
  for (int K = 0; K <= static_cast<int>(TEventKind::ScansFailing); ++K) {
    const auto Kind = static_cast<TEventKind>(K);
    const std::string_view Name = EventKindName(Kind);
    EXPECT_NE(Name, "unknown");
    EXPECT_EQ(EventKindOf(Name), Kind) << Name;
  }
  EXPECT_EQ(EventKindOf("alarm"), std::nullopt);
}

class TNoting final : public TEventSink {
 public:
  // Tagged when made: GCC 12 at -O3 takes a tag assigned later for an uninitialised read.
  explicit TNoting(std::string T) : Tag(std::move(T)) {}
  std::vector<std::string> Seen;
  std::string Tag;
  void Event(const TEvent& E) override { Seen.push_back(Tag + E.Text); }
};

TEST(Event, TheHubHandsEachEventToItsListenersInOrder) {
  TEventHub Hub;
  TNoting A("a:"), B("b:");
  Hub.Add(A);
  Hub.Add(B);
  TEvent E;
  E.Text = "one";
  Hub.Event(E);
  Hub.Remove(A);
  E.Text = "two";
  Hub.Event(E);
  EXPECT_EQ(A.Seen, std::vector<std::string>{"a:one"});
  EXPECT_EQ(B.Seen, (std::vector<std::string>{"b:one", "b:two"}));
}

}  // namespace
