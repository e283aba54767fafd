// Tests of the events of the open NIFF symbols and their handlers: which
// operation of a state each event reaches, which voices it reaches, what it
// reports about the state staying open, and what the handlers keep; the
// node counting every state shares.
#include "FileExporting/Niff/symbol_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileExporting/Niff/symbol_state.h"

namespace symbol_events_test {

// Gives a duration as text such as "1/2", so a failed comparison prints readable values.
std::string Str(const CBeatCounter& c) {
  return std::to_string(c.GetNumerator()) + "/" + std::to_string(c.GetDenominator());
}

// A state that notes each operation reached and answers `stayOpen` to the
// read events.
class RecordingState : public CNiffSymbolState {
 public:
  // Two nodes by default, as for a slur or tie. The beam test below passes 3 to follow a longer
  // count.
  RecordingState(int voice, uint8_t nodes = 2) : CNiffSymbolState(0, nodes), m_voice(voice) {}
  CNiffSymbolState* Clone() const override { return new RecordingState(*this); }
  int GetVoiceID() const override { return m_voice; }
  long GetType() const override { return kNiffSymbolSlur; }

  bool PreReadNewBlock(const CNiffEventPreReadNewBlock&) override { return note("pre-read"); }
  bool OnEndOfBar(const CNiffEventOnEndOfBar&) override { return note("end of bar"); }
  bool OnReadStem(const CNiffEventOnReadStem&) override { return note("read stem"); }
  bool OnReadNotehead(const CNiffEventOnReadNotehead&) override { return note("read notehead"); }
  bool OnReadRest(const CNiffEventOnReadRest&) override { return note("read rest"); }
  void OnOutputStem(const CNiffEventOnOutputStem&) override { note("output stem"); }
  void OnOutputNotehead(const CNiffEventOnOutputNotehead&) override { note("output notehead"); }
  void OnOutputRest(const CNiffEventOnOutputRest&) override { note("output rest"); }

  std::vector<std::string> seen;
  bool stayOpen = true;

 private:
  // Read operations return this answer to the event. The output operations above drop it, as they
  // return void, which is what lets the tests tell the two kinds apart.
  bool note(const char* what) {
    seen.push_back(what);
    return stayOpen;
  }
  int m_voice;
};

TEST(NiffSymbolEvents, EachEventReachesItsOperationAndReadEventsMayClose) {
  const CNiffEventPreReadNewBlock preRead;
  const CNiffEventOnEndOfBar endOfBar;
  const CNiffEventOnReadStem readStem(1, CBeatCounter(1, 8), {.beamed = true});
  const CNiffEventOnReadNotehead readNotehead(1, 4, 4, false, false);
  const CNiffEventOnReadRest readRest(1, CBeatCounter(1, 4));
  const CNiffEventOnOutputStem outputStem(1, true, false);
  const CNiffEventOnOutputNotehead outputNotehead(1, 4, 4, false);
  const CNiffEventOnOutputRest outputRest(1);
  // The table holds references, so the events above must be locals that live as long as it does.
  struct Case {
    const CNiffEvent& event;
    const char* operation;
    bool mayClose;
  } cases[] = {
      {preRead, "pre-read", true},
      {endOfBar, "end of bar", true},
      {readStem, "read stem", true},
      {readNotehead, "read notehead", true},
      {readRest, "read rest", true},
      {outputStem, "output stem", false},
      {outputNotehead, "output notehead", false},
      {outputRest, "output rest", false},
  };
  for (const Case& k : cases) {
    // A fresh state for each case keeps `seen` down to the one operation under test.
    RecordingState state(1);
    // With the state refusing to stay open, a read event must return false, while an output event
    // must still return true.
    state.stayOpen = false;
    const bool stays = k.event.OnTrigger(state);
    EXPECT_EQ(state.seen, std::vector<std::string>{k.operation});
    EXPECT_EQ(stays, !k.mayClose) << k.operation << ": output events never close a state";
  }
}

TEST(NiffSymbolEvents, VoiceEventsReachOnlyTheirVoiceAndOthersStayOpen) {
  // Stems and rests without a voice are voice 0; noteheads keep the voice
  // given.
  struct Case {
    const char* name;
    const CNiffEvent* event;
    std::vector<int> reached;
  };
  const CNiffEventOnOutputStem stemOfVoice2(2, false, false);
  const CNiffEventOnReadStem stemWithoutVoice(-1, CBeatCounter(1, 4), {});
  const CNiffEventOnReadRest restWithoutVoice(-1, CBeatCounter(1, 4));
  const CNiffEventOnOutputRest outputRestWithoutVoice(-1);
  const CNiffEventOnReadNotehead noteheadOfVoice3(3, 0, 0, false, false);
  const CNiffEventPreReadNewBlock preRead;
  const CNiffEventOnEndOfBar endOfBar;
  const Case cases[] = {
      {"output stem of voice 2", &stemOfVoice2, {2}},
      {"read stem without voice", &stemWithoutVoice, {0}},
      {"read rest without voice", &restWithoutVoice, {0}},
      {"output rest without voice", &outputRestWithoutVoice, {0}},
      {"notehead of voice 3", &noteheadOfVoice3, {3}},
      {"pre-read", &preRead, {0, 1, 2, 3}},
      {"end of bar", &endOfBar, {0, 1, 2, 3}},
  };
  for (const Case& k : cases) {
    std::vector<int> reached;
    for (int voice = 0; voice < 4; ++voice) {
      RecordingState state(voice);
      // Refusing states make the voice filter visible: if an event returns true without having
      // reached the state, that true came from the filter and not from the state.
      state.stayOpen = false;
      const bool stays = k.event->OnTrigger(state);
      // Reach is judged by what was recorded, not by the returned flag, because the output events
      // return true even for a state they did reach.
      if (!state.seen.empty())
        reached.push_back(voice);
      else
        EXPECT_TRUE(stays) << k.name << ": voice " << voice << " is not concerned and stays open";
    }
    EXPECT_EQ(reached, k.reached) << k.name;
  }
  EXPECT_EQ(CNiffEventPreReadNewBlock().GetVoiceID(), -1);
  EXPECT_EQ(stemWithoutVoice.GetVoiceID(), 0);
}

TEST(NiffSymbolEvents, StatesCountTheirNodesAndTellTheirHandler) {
  // Declared outside the inner block so that it outlives the state, as a registered handler must,
  // and can be examined after the state is gone.
  CNiffNodeCounter counter;
  {
    RecordingState beam(0, 3);
    beam.RegisterEventHandler(&counter);
    EXPECT_TRUE(beam.OnOutputNode());
    EXPECT_TRUE(beam.OnOutputNode());
    EXPECT_FALSE(beam.HasSymbolExpired());
    EXPECT_FALSE(beam.OnOutputNode()) << "the third of three nodes is the last";
    EXPECT_TRUE(beam.HasSymbolExpired());
    // Caught by hand rather than with EXPECT_THROW, so that the class and reason of the error can
    // be checked too.
    try {
      beam.OnOutputNode();
      ADD_FAILURE() << "a node after the last is the export error";
    } catch (const CNiffWriterError& e) {
      EXPECT_EQ(e.GetClass(), 0);
      EXPECT_EQ(e.GetReason(), 0);
    }
    // The refused fourth node leaves the count at 3.
    EXPECT_EQ(beam.GetNodesDone(), 3);
    // Writing the last node expires the symbol but does not finish the handler. That comes with
    // the destruction of the state at the end of this block.
    EXPECT_FALSE(counter.IsFinished());
  }
  EXPECT_TRUE(counter.IsFinished()) << "deleting the state expires its handler";
  EXPECT_EQ(counter.GetNodeCount(), 3);
  counter.OnOutputNode();
  EXPECT_EQ(counter.GetNodeCount(), 3) << "a finished counter counts nothing more";

  // A copy has its own handler: neither its nodes nor its end reach the
  // handler registered with the original.
  CNiffNodeCounter original;
  RecordingState slur(1);
  slur.RegisterEventHandler(&original);
  slur.OnOutputNode();
  {
    RecordingState copy(slur);
    // The copy takes over the progress made so far, one node of two, so its next node is its last
    // and returns false.
    EXPECT_EQ(copy.GetNodesDone(), 1);
    EXPECT_FALSE(copy.OnOutputNode());
  }
  // The copy's node and its destruction went to the copy's own handler, so the original still
  // shows the single node output before copying and is not finished.
  EXPECT_EQ(original.GetNodeCount(), 1);
  EXPECT_FALSE(original.IsFinished());
  // Registering null goes back to the state's own handler.
  slur.RegisterEventHandler(nullptr);
  // This is the slur's second node of two. It raises no error because the copy counted separately,
  // and the count below stays at 1 because the handler is no longer registered.
  slur.OnOutputNode();
  EXPECT_EQ(original.GetNodeCount(), 1);
}

TEST(NiffSymbolEvents, MeasureKeepsTheLastEndPointAndErrorsFinishOrThrow) {
  CNiffSymbolMeasure measure;
  EXPECT_EQ(Str(measure.GetSymbolLength()), "0/1");
  measure.OnReadViableEndpoint(CBeatCounter(1, 4));
  // A later end point replaces the earlier one. Adding them up would give 3/4 instead of the
  // expected 1/2.
  measure.OnReadViableEndpoint(CBeatCounter(1, 2));
  EXPECT_EQ(Str(measure.GetSymbolLength()), "1/2");
  EXPECT_FALSE(measure.IsFinished());
  measure.OnError();
  EXPECT_TRUE(measure.IsFinished()) << "a measure ends quietly";

  CNiffSymbolEventHandler plain;
  EXPECT_THROW(plain.OnError(), CNiffWriterError);
  // The counter does not override OnError, so it throws like the plain handler.
  CNiffNodeCounter counter;
  EXPECT_THROW(counter.OnError(), CNiffWriterError);
}

}  // namespace symbol_events_test
