// The route file and its recordings as the headless run reads them, and the kit's scripts as a replay presses
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixture/qzInputWriter.h"
#include "fixture/qzRouteWriter.h"
#include "game/Route.h"
#include "tables/GameState.h"
#include "qzController.h"
#include "qzControllerActRecorder.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzWorldManager.h"
#include "support/qzLogCapture.h"
#include "support/qzTempFolder.h"

namespace route_file_test {

using fixture::RouteSegmentRecipe;

// The route's text with its recordings written beside it in the working directory.
std::string Text(const fixture::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Writes one segment for each form the route text knows, loads the route back, and compares the
// parsed fields with what the recipe asked for. The checks below index m_segments by recipe
// position, 0 for "start" to 24 for "behind", so a new segment belongs at the end of the list; one
// put in the middle shifts every index after it.
TEST(RouteFile, TheKitsRouteReadsBackSegmentBySegment) {
    qzTempFolder folder;
    // Positional fields, in order: name, condition, bound, script, picture, cut, channel, seed,
    // optional, else inputs, until condition, until bound, pad, pad script. The later ones have
    // defaults, but reaching one means spelling out those before it: "joined" writes false, 0, 7u,
    // false, {}, "", 0 just to set pad 1 after seed 7.
    const std::vector<RouteSegmentRecipe> recipe = {
        {"start", "settled " + std::to_string(GAMESTATE_MENU_TITLE), 600, "press start", "title.png"},
        {"walk", "hero 11 33.5", 900, "hold right 10", "", true},
        {"platform", "object 11 29 121.6", 60, "", ""},
        {"frog", "gone 11 40", 5, "wait 3", "", false, qzController::kKeyboardChannel, 4000000000u},
        {"read", "dialogue", 7, "", "page.png"},
        {"hop", "near 11 18 2.0 5.0 19", 9, "", ""},
        {"close", "near 11 18 -1.5 1.5", 9, "", ""},
        {"strike", "toward 11 33 3.0 19", 9, "hold right 4, press buttonB", ""},
        {"turn", "toward 11 33 2.5", 9, "press left", ""},
        {"room", "hero 11 8.0 40.0", 9, "", ""},
        {"maybe", "toward 11 33 6.0 21", 9, "press buttonB", "", true, 0, std::nullopt, true},
        {"perhaps", "now", 9, "", "", false, 0, std::nullopt, true},
        {"posed", "pose 24 petIntro", 9, "", "pet.png", true},
        {"overhead", "over 27 176 -2.5 11.0 3.6 7.0 4.2 6.2 -2.3 12.9", 9, "", ""},
        {"fight", "over 27 176 -1.0 1.0 0.0 2.0 and toward 27 175 1.2", 9, "press right, press buttonB", "", false, 0, std::nullopt,
         false, {{"toward 27 176 2.0", "hold right 3"}, {"now", ""}}, "near 27 176 -40.0 40.0 26 and pending 5", 7200},
        {"low", "toward 14 123 2.5 -2.0 1.5", 9, "press buttonB", ""},
        {"lowThrow", "toward 14 123 2.5 23 -2.0 1.5", 9, "press buttonB", ""},
        {"joined", "now", 9, "hold buttonA 90", "", false, 0, 7u, false, {}, "", 0, 1},
        {"flames", "flame 14 -3.0 3.0 -1.5 1.5 4.0 6.0 -0.5 0.5 and toward 14 123 40.0", 9, "hold buttonA 20", ""},
        {"hurt", "health 14 5.0 and near 14 14 2.5 40.0", 9, "hold right 12", ""},
        {"aside", "now", 9, "wait 6", "", false, 0, std::nullopt, false, {}, "", 0, 1, "hold right 6"},
        {"alone", "now", 9, "", "", false, 0, 3u, false, {}, "", 0, 2, "press start"},
        {"follow", "toward 11 33 3.0", 9, "hold right 4, press buttonB", "", false, 0, std::nullopt, false, {}, "", 0, 1,
         "hold right 4"},
        {"either", "toward 11 33 3.0", 9, "press right, press buttonB", "", false, 0, std::nullopt, false,
         {{"second toward 11 33 3.0", "wait 1"}}, "", 0, 1, "hold right 4, press buttonB"},
        {"behind", "health 11 5.0 and second toward 11 33 3.0", 9, "press left", ""},
    };
    // The kit writes under the folder's path while Route reads by a relative name, so the two meet
    // only when the temporary folder is the working directory. The folder therefore has to outlive
    // the load.
    ASSERT_TRUE(fixture::WriteRoute(folder.GetPath(), recipe));
    Route route;
    std::string error;
    ASSERT_TRUE(route.Load(Route::kFile, &error)) << error;
    // Fatal on a mismatch, since the fixed indexes below would otherwise read past the vector's
    // end.
    ASSERT_EQ(route.m_segments.size(), recipe.size());
    const RouteSegment& start = route.m_segments[0];
    EXPECT_EQ(start.m_name, "start");
    EXPECT_EQ(start.m_condition.m_kind, RouteCondition::kSettled);
    EXPECT_EQ(start.m_condition.m_state, GAMESTATE_MENU_TITLE);
    EXPECT_EQ(start.m_bound, 600u);
    EXPECT_EQ(start.m_picture, "title.png");
    EXPECT_FALSE(start.m_cut);
    EXPECT_FALSE(start.m_optional) << "waited for unless marked";
    EXPECT_TRUE(route.m_segments[10].m_cut && route.m_segments[10].m_optional);
    // The last number of "toward 11 33 6.0 21" is the state the enemy must be in, kept apart from
    // m_state, which holds the condition's first number.
    EXPECT_EQ(route.m_segments[10].m_condition.m_objectState, 21);
    EXPECT_TRUE(!route.m_segments[11].m_cut && route.m_segments[11].m_optional);
    qzControllerActRecorder recorder;
    // The segment keeps its recording as raw file bytes, so the recorder's own loader is used here
    // to look inside them.
    ASSERT_TRUE(recorder.Load(start.m_recording.data(), start.m_recording.size()));
    // One named action gives more than one pair of records, because the script presses the pad
    // button behind it: 1 marker + 2 presses + 2 releases + 1 marker = 6.
    EXPECT_EQ(recorder.GetRecordCount(), 6u) << "the start marker, start and pause (one pad button) pressed and "
                                                "released, the end marker";
    const RouteSegment& walk = route.m_segments[1];
    EXPECT_TRUE(walk.m_cut);
    EXPECT_EQ(walk.m_condition.m_kind, RouteCondition::kHero);
    EXPECT_FLOAT_EQ(walk.m_condition.m_x, 33.5f);
    // The open end is a huge value and not a flag, so a range test against m_x and m_xMax needs no
    // special case for "hero 11 33.5".
    EXPECT_GT(walk.m_condition.m_xMax, 1e30f) << "no farthest x unless given";
    EXPECT_FLOAT_EQ(route.m_segments[9].m_condition.m_x, 8.0f);
    EXPECT_FLOAT_EQ(route.m_segments[9].m_condition.m_xMax, 40.0f);
    const RouteSegment& platform = route.m_segments[2];
    EXPECT_EQ(platform.m_condition.m_kind, RouteCondition::kObject);
    EXPECT_EQ(platform.m_condition.m_type, 29u);
    // An empty script writes no recording at all, which is different from "wait 3": that one has a
    // recording, only without presses.
    EXPECT_TRUE(platform.m_recording.empty());
    EXPECT_EQ(start.m_channel, 0) << "the pad's, unless a segment names another";
    EXPECT_EQ(route.m_segments[3].m_condition.m_kind, RouteCondition::kGone);
    EXPECT_EQ(route.m_segments[3].m_channel, qzController::kKeyboardChannel);
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so a reader that parses the
    // seed as signed fails here.
    EXPECT_EQ(route.m_segments[3].m_seed, 4000000000u);
    EXPECT_EQ(start.m_seed, RouteSegment::kDefaultSeed) << "the run's usual seed, unless a segment names its own";
    EXPECT_EQ(route.m_segments[4].m_condition.m_kind, RouteCondition::kDialogue);
    EXPECT_EQ(route.m_segments[4].m_picture, "page.png");
    const RouteCondition& hop = route.m_segments[5].m_condition;
    EXPECT_EQ(hop.m_kind, RouteCondition::kNear);
    // The words of "near 11 18 2.0 5.0 19" land in order in m_state, m_type, m_x, m_xMax and
    // m_objectState. "close" leaves the last one out and gets -1 there.
    EXPECT_EQ(hop.m_state, 11);
    EXPECT_EQ(hop.m_type, 18u);
    EXPECT_FLOAT_EQ(hop.m_x, 2.0f);
    EXPECT_FLOAT_EQ(hop.m_xMax, 5.0f);
    EXPECT_EQ(hop.m_objectState, 19);
    const RouteCondition& close = route.m_segments[6].m_condition;
    // The reach may start below zero: "near 11 18 -1.5 1.5" spans both sides, while "hop" with 2.0
    // to 5.0 lies on one side only.
    EXPECT_FLOAT_EQ(close.m_x, -1.5f);
    EXPECT_EQ(close.m_objectState, -1) << "any state";
    // A strike toward the nearest of a type carries its recording with left and right swapped.
    const RouteSegment& strike = route.m_segments[7];
    EXPECT_EQ(strike.m_condition.m_kind, RouteCondition::kToward);
    EXPECT_EQ(strike.m_condition.m_type, 33u);
    // A toward has a single reach, kept in m_x, where near has a span from m_x to m_xMax.
    EXPECT_FLOAT_EQ(strike.m_condition.m_x, 3.0f);
    EXPECT_EQ(strike.m_condition.m_objectState, 19);
    // The recipe's condition does not name this file. The kit builds the name from the segment's
    // and writes it as the condition's last word, and the parser refuses a toward that lacks it.
    EXPECT_EQ(strike.m_condition.m_mirrored, "route/strike.left.bin");
    ASSERT_FALSE(strike.m_mirrored.empty());
    EXPECT_NE(strike.m_mirrored, strike.m_recording);
    std::vector<fixture::RecordingRecordRecipe> mirrored;
    // The expected bytes come from the script written out by hand with left in place of right, not
    // from the kit's own mirroring, so a wrong swap cannot agree with itself.
    ASSERT_TRUE(fixture::ConvertRouteScript("hold left 4, press buttonB", fixture::DefaultInputMapRecipe(), &mirrored, &error));
    EXPECT_EQ(strike.m_mirrored, fixture::WriteRecording(mirrored));
    EXPECT_EQ(route.m_segments[8].m_condition.m_objectState, -1) << "any state";
    EXPECT_EQ(route.m_segments[8].m_condition.m_mirrored, "route/turn.left.bin");
    const RouteCondition& posed = route.m_segments[12].m_condition;
    EXPECT_EQ(posed.m_kind, RouteCondition::kPose);
    // For a pose the number is kept in m_state, as in the other conditions, and the word after it
    // in m_sequence.
    EXPECT_EQ(posed.m_state, 24);
    EXPECT_EQ(posed.m_sequence, "petIntro");
    // A band of heights over the hero, alone or after the enemy's state; none given: any height.
    EXPECT_TRUE(std::isinf(strike.m_condition.m_yMin) && std::isinf(strike.m_condition.m_yMax));
    const RouteCondition& low = route.m_segments[15].m_condition;
    // How many numbers follow the reach decides their meaning: one is the enemy's state, two are
    // the band of heights, three are the state and then the band. "toward 14 123 2.5 -2.0 1.5" has
    // two, so -2.0 must not be taken for a state and m_objectState stays -1.
    EXPECT_EQ(low.m_objectState, -1);
    EXPECT_FLOAT_EQ(low.m_yMin, -2.0f);
    EXPECT_FLOAT_EQ(low.m_yMax, 1.5f);
    EXPECT_EQ(low.m_mirrored, "route/low.left.bin");
    const RouteCondition& lowThrow = route.m_segments[16].m_condition;
    // Three numbers after the reach: 23 is the state, and -2.0 to 1.5 the band. A fourth is
    // refused, as the damaged routes further down show.
    EXPECT_EQ(lowThrow.m_objectState, 23);
    EXPECT_FLOAT_EQ(lowThrow.m_yMin, -2.0f);
    EXPECT_FLOAT_EQ(lowThrow.m_yMax, 1.5f);
    EXPECT_EQ(lowThrow.m_mirrored, "route/lowThrow.left.bin");
    // A floor flame's boxes, read as another object's are, with no type before them.
    const RouteCondition& flames = route.m_segments[18].m_condition;
    EXPECT_EQ(flames.m_kind, RouteCondition::kFlame);
    EXPECT_EQ(flames.m_state, 14);
    // Boxes come as four numbers each, in the order x, xMax, y, yMax. After the state 14 there are
    // eight numbers up to the "and", so two boxes: -3.0 3.0 -1.5 1.5 and 4.0 6.0 -0.5 0.5.
    ASSERT_EQ(flames.m_bands.size(), 2u);
    EXPECT_FLOAT_EQ(flames.m_bands[0].x, -3.0f);
    EXPECT_FLOAT_EQ(flames.m_bands[0].yMax, 1.5f);
    EXPECT_FLOAT_EQ(flames.m_bands[1].xMax, 6.0f);
    EXPECT_FLOAT_EQ(flames.m_bands[1].y, -0.5f);
    // Toward() points at the joined condition inside m_and and not at a copy, so the pointer is
    // good only as long as that vector is left alone.
    EXPECT_EQ(flames.Toward(), &flames.m_and[0]) << "a joined toward turns its boxes";
    // At most so much health, standing.
    const RouteCondition& hurt = route.m_segments[19].m_condition;
    EXPECT_EQ(hurt.m_kind, RouteCondition::kHealth);
    EXPECT_EQ(hurt.m_state, 14);
    // The amount of health shares m_x with the positions of the other kinds, so m_x can be read
    // only together with m_kind.
    EXPECT_FLOAT_EQ(hurt.m_x, 5.0f);
    ASSERT_EQ(hurt.m_and.size(), 1u);
    EXPECT_EQ(hurt.m_and[0].m_kind, RouteCondition::kNear);
    const RouteCondition& overhead = route.m_segments[13].m_condition;
    EXPECT_EQ(overhead.m_kind, RouteCondition::kOver);
    EXPECT_EQ(overhead.m_state, 27);
    EXPECT_EQ(overhead.m_type, 176u);
    // Here a type follows the state, so the boxes start at the third number: -2.5 11.0 3.6 7.0,
    // then 4.2 6.2 -2.3 12.9.
    ASSERT_EQ(overhead.m_bands.size(), 2u);
    EXPECT_FLOAT_EQ(overhead.m_bands[0].x, -2.5f);
    EXPECT_FLOAT_EQ(overhead.m_bands[0].xMax, 11.0f);
    EXPECT_FLOAT_EQ(overhead.m_bands[0].y, 3.6f);
    EXPECT_FLOAT_EQ(overhead.m_bands[1].yMax, 12.9f);
    // A condition with no "and", "else" or "until" leaves these empty, so two boxes of one
    // condition are not mistaken for two joined conditions.
    EXPECT_TRUE(overhead.m_and.empty() && route.m_segments[13].m_else.empty() && !route.m_segments[13].m_repeats);
    // A segment that picks its input: conditions joined by "and", other inputs by "else", played again "until".
    const RouteSegment& fight = route.m_segments[14];
    EXPECT_EQ(fight.m_condition.m_kind, RouteCondition::kOver);
    ASSERT_EQ(fight.m_condition.m_and.size(), 1u);
    // The segment's own condition is an "over", which has no direction. The search for a toward
    // has to go on into the joined conditions, or the recording would have no mirrored twin. The
    // comparison is fatal because the next lines rely on that joined entry.
    ASSERT_EQ(fight.m_condition.Toward(), &fight.m_condition.m_and[0]) << "the toward joined turns the recording";
    EXPECT_EQ(fight.m_condition.m_and[0].m_type, 175u);
    EXPECT_EQ(fight.m_condition.m_and[0].m_mirrored, "route/fight.left.bin");
    EXPECT_FALSE(fight.m_mirrored.empty());
    ASSERT_EQ(fight.m_else.size(), 2u);
    EXPECT_EQ(fight.m_else[0].m_condition.m_kind, RouteCondition::kToward);
    // The else inputs are numbered from 1 in file names but from 0 in m_else, so m_else[0] uses
    // "else1". The number keeps their recordings apart from the segment's own
    // "route/fight.left.bin".
    EXPECT_EQ(fight.m_else[0].m_condition.m_mirrored, "route/fight.else1.left.bin");
    std::vector<fixture::RecordingRecordRecipe> stepLeft;
    ASSERT_TRUE(fixture::ConvertRouteScript("hold left 3", fixture::DefaultInputMapRecipe(), &stepLeft, &error));
    // The else input's "hold right 3" is turned by its own toward, independently of the segment's
    // "press right, press buttonB".
    EXPECT_EQ(fight.m_else[0].m_mirrored, fixture::WriteRecording(stepLeft));
    EXPECT_FALSE(fight.m_else[0].m_recording.empty());
    EXPECT_EQ(fight.m_else[1].m_condition.m_kind, RouteCondition::kNow);
    EXPECT_TRUE(fight.m_else[1].m_recording.empty()) << "an input of no recording waits";
    EXPECT_TRUE(fight.m_repeats);
    // The bound of the repetition is separate from the segment's bound: "fight" has 9 for its
    // condition and 7200 for its until.
    EXPECT_EQ(fight.m_untilBound, 7200u);
    EXPECT_EQ(fight.m_until.m_kind, RouteCondition::kNear);
    EXPECT_EQ(fight.m_until.m_objectState, 26);
    // An until takes joined conditions like the segment's own does: near in the state 26, and
    // pending 5.
    ASSERT_EQ(fight.m_until.m_and.size(), 1u);
    EXPECT_EQ(fight.m_until.m_and[0].m_kind, RouteCondition::kPending);
    EXPECT_EQ(start.m_pad, -1) << "the recorder replays a segment unless it names a stand-in pad";
    // "joined" names a pad but no pad script, so the pad number is set while m_padRecording stays
    // empty; whoever plays the segment must fall back on m_recording.
    EXPECT_EQ(route.m_segments[17].m_pad, 1);
    EXPECT_EQ(route.m_segments[17].m_seed, 7u) << "a seed after the pad";
    EXPECT_FALSE(route.m_segments[17].m_recording.empty());
    EXPECT_TRUE(route.m_segments[17].m_padRecording.empty()) << "a pad of no recording of its own presses the segment's";
    // A pad's own recording, beside the segment's or alone, and the seed after it still read.
    const auto recordingOf = [&](const char* script) {
        // Gives the bytes the kit writes for a script, for comparison with a loaded segment. The
        // check is an EXPECT because the fatal ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        std::vector<fixture::RecordingRecordRecipe> records;
        EXPECT_TRUE(fixture::ConvertRouteScript(script, fixture::DefaultInputMapRecipe(), &records, &error)) << error;
        return fixture::WriteRecording(records);
    };
    const RouteSegment& aside = route.m_segments[20];
    EXPECT_EQ(aside.m_pad, 1);
    // Both recordings are present and differ, so a reader that stores the pad's file in the
    // segment's field, or the reverse, is caught.
    EXPECT_EQ(aside.m_recording, recordingOf("wait 6"));
    EXPECT_EQ(aside.m_padRecording, recordingOf("hold right 6"));
    const RouteSegment& alone = route.m_segments[21];
    EXPECT_EQ(alone.m_pad, 2);
    // With no script of its own the segment's recording is empty, yet the pad still has one. An
    // empty m_recording therefore does not mean that the segment presses nothing.
    EXPECT_TRUE(alone.m_recording.empty());
    EXPECT_EQ(alone.m_padRecording, recordingOf("press start"));
    EXPECT_EQ(alone.m_seed, 3u);
    EXPECT_EQ(alone.m_condition.m_kind, RouteCondition::kNow);
    EXPECT_TRUE(alone.m_padMirrored.empty()) << "no toward turns it";
    const RouteSegment& follow = route.m_segments[22];
    EXPECT_EQ(follow.m_padRecording, recordingOf("hold right 4"));
    // One toward turns two recordings. The condition's last word names only the segment's mirrored
    // file; the pad's mirrored file is found from the pad recording's own name, "first.bin" giving
    // "first.left.bin".
    EXPECT_EQ(follow.m_padMirrored, recordingOf("hold left 4")) << "turned as the segment's own";
    EXPECT_EQ(follow.m_mirrored, recordingOf("hold left 4, press buttonB"));
    // "second": the condition reads the second hero, alone, in an else, or joined, its toward still turning.
    const RouteSegment& either = route.m_segments[23];
    // m_player counts from 0. "second" applies to the one condition it stands before: here the
    // segment's toward stays with player 0 while its else reads player 1.
    EXPECT_EQ(either.m_condition.m_player, 0);
    ASSERT_EQ(either.m_else.size(), 1u);
    EXPECT_EQ(either.m_else[0].m_condition.m_player, 1);
    EXPECT_EQ(either.m_else[0].m_condition.m_kind, RouteCondition::kToward);
    EXPECT_EQ(either.m_else[0].m_recording, recordingOf("wait 1"));
    EXPECT_EQ(either.m_padMirrored, recordingOf("hold left 4, press buttonB"));
    const RouteCondition& behind = route.m_segments[24].m_condition;
    EXPECT_EQ(behind.m_player, 0);
    ASSERT_EQ(behind.m_and.size(), 1u);
    EXPECT_EQ(behind.m_and[0].m_player, 1);
    EXPECT_EQ(behind.Toward(), &behind.m_and[0]);
    // Mirroring works both ways: "behind" is scripted with left, so its turned recording presses
    // right.
    EXPECT_EQ(route.m_segments[24].m_mirrored, recordingOf("press right"));
    EXPECT_NE(behind.Describe().find("and (of the second hero) the hero standing"), std::string::npos) << behind.Describe();
}

// The first input whose conditions all hold plays: the segment's own, else each other in turn.
TEST(RouteFile, ASegmentPlaysTheFirstInputWhoseConditionsAllHold) {
    // After the name come the bound, the recording and the picture, with "-" for none, and then
    // the condition. With no recordings named, Parse needs no files here.
    Route route;
    std::string error;
    ASSERT_TRUE(route.Parse("route 1\nsegment pick 5 - - pending 5 and pending 6 else - pending 6 else - pending 7 and now "
                            "else - now\nend\n",
                            "route/demo.txt", &error))
        << error;
    const RouteSegment& pick = route.m_segments[0];
    // The pending state is a static shared with the rest of the process, so it is saved and put
    // back. The loop uses only EXPECT, which does not return early; an ASSERT in it could skip the
    // restore and leak a state into later tests.
    const int32_t kept = qzWorldManager::s_pendingState;
    // Choice 0 is the segment's own input and 1 to 3 its else inputs. Pending 5 meets only half of
    // "pending 5 and pending 6", fails the next two and falls to "now", 3. Pending 6 stops at the
    // first else, 1, although "now" would hold as well. Pending 7 gives 2, and 8 gives 3.
    const struct {
        int32_t pending, choice;
    } rows[] = {{5, 3}, {6, 1}, {7, 2}, {8, 3}};
    for (const auto& row : rows) {
        qzWorldManager::s_pendingState = row.pending;
        EXPECT_EQ(pick.Choose(), row.choice) << "pending " << row.pending;
    }
    qzWorldManager::s_pendingState = kept;
    EXPECT_EQ(pick.m_condition.Describe(), "state 5 asked for and state 6 asked for");
}

// The swap goes by whole action names: "rightMenu" contains "right" but stays, while "left" inside
// the combination "down+left" is turned. Counts, separators and other commands must come through
// unchanged, since the results are compared as text.
TEST(RouteFile, AMirroredScriptSwapsOnlyLeftAndRight) {
    const struct {
        const char* script;
        const char* mirrored;
    } rows[] = {
        {"hold right+buttonA 20, wait 3, press left", "hold left+buttonA 20, wait 3, press right"},
        {"press rightMenu, hold down+left 2, key u", "press rightMenu, hold down+right 2, key u"},
        {"wait 5", "wait 5"},
    };
    for (const auto& row : rows) EXPECT_EQ(fixture::MirrorRouteScript(row.script), row.mirrored) << row.script;
}

// A damaged route is refused whole, with a line naming the file (and the segment at fault).
TEST(RouteFile, ADamagedRouteIsRefusedNamingIt) {
    // The good route is really written to disk, because some cases name its files
    // "route/first.bin" and "route/second.bin" and must get past them to reach the fault they are
    // about.
    qzTempFolder folder;
    const std::vector<RouteSegmentRecipe> good = {{"first", "now", 1, "wait 2", ""}, {"second", "now", 1, "wait 2", ""}};
    ASSERT_TRUE(fixture::WriteRoute(folder.GetPath(), good));
    const std::string whole = Text(fixture::WriteRouteText(good));
    // A recording whose record count does not fit its size, as the recorder's own loader refuses it.
    fixture::Bytes damaged = fixture::WriteRecording({{0.0f, 20, 3}, {0.5f, 0, 0}});
    // Four bytes off the end leave the last record incomplete while the stored count still
    // includes it.
    damaged.resize(damaged.size() - 4);
    folder.Write("route/damaged.bin", damaged);
    // "what" labels a failure, "text" is the route to parse, and "named" is a piece of the error
    // that must appear, so a case refused for some other reason still fails.
    struct Case {
        const char* what;
        std::string text;
        const char* named;
    };
    // The hand-written texts carry "route 1" literally, so raising the kit's route version means
    // changing them too. Limits are tried just past the edge: channel 16 where 15 is the last,
    // seed 4294967296 where 4294967295 is. A pad is stricter than a channel and refuses 15 as
    // well. A toward with no file word is an unreadable condition, whereas one naming an absent
    // file is a missing recording.
    const Case cases[] = {
        {"cut before its end line", whole.substr(0, whole.find("segment second")), "cut short"},
        {"cut inside a line", whole.substr(0, whole.size() - 12), "cut short"},
        {"another version", Text(fixture::WriteRouteText(good, fixture::kRouteVersion + 1)), "version 2"},
        {"no header", whole.substr(whole.find('\n') + 1), "no \"route <version>\""},
        {"a missing recording", "route 1\nsegment lost 5 route/lost.bin - now\nend\n", "segment lost: recording \"route/lost.bin\" missing"},
        {"a refused recording", "route 1\nsegment bad 5 route/damaged.bin - now\nend\n", "segment bad: recording \"route/damaged.bin\" refused"},
        {"an unknown condition", "route 1\nsegment odd 5 - - sometimes\nend\n", "segment odd: unreadable condition"},
        {"a condition without its state", "route 1\nsegment odd 5 - - settled\nend\n", "segment odd: unreadable condition"},
        {"a hero's span ending before it starts", "route 1\nsegment odd 5 - - hero 11 40.0 8.0\nend\n",
         "segment odd: unreadable condition"},
        {"a hero's span with a word for its end", "route 1\nsegment odd 5 - - hero 11 8.0 far\nend\n",
         "segment odd: unreadable condition"},
        {"a nearness without its reach", "route 1\nsegment odd 5 - - near 11 18 2.0\nend\n", "segment odd: unreadable condition"},
        {"a nearness with a word for its state", "route 1\nsegment odd 5 - - near 11 18 2.0 5.0 ready\nend\n",
         "segment odd: unreadable condition"},
        {"a flame's box without its height", "route 1\nsegment odd 5 - - flame 14 -3.0 3.0 -1.5\nend\n",
         "segment odd: unreadable condition"},
        {"a health without its amount", "route 1\nsegment odd 5 - - health 14\nend\n", "segment odd: unreadable condition"},
        {"a negative health", "route 1\nsegment odd 5 - - health 14 -1.0\nend\n", "segment odd: unreadable condition"},
        {"a health with a word too many", "route 1\nsegment odd 5 - - health 14 5.0 more\nend\n",
         "segment odd: unreadable condition"},
        {"a flame without a box", "route 1\nsegment odd 5 - - flame 14\nend\n", "segment odd: unreadable condition"},
        {"a flame's box ending before it starts", "route 1\nsegment odd 5 - - flame 14 3.0 -3.0 -1.5 1.5\nend\n",
         "segment odd: unreadable condition"},
        {"a band over the hero without its height", "route 1\nsegment odd 5 - - over 27 176 -2.5 11.0 3.6\nend\n",
         "segment odd: unreadable condition"},
        {"a second band cut short", "route 1\nsegment odd 5 - - over 27 176 -2.5 11.0 3.6 7.0 4.2 6.2\nend\n",
         "segment odd: unreadable condition"},
        {"a band over the hero ending below its start", "route 1\nsegment odd 5 - - over 27 176 -2.5 11.0 7.0 3.6\nend\n",
         "segment odd: unreadable condition"},
        {"a strike toward without its mirrored recording", "route 1\nsegment odd 5 - - toward 11 33 3.0\nend\n",
         "segment odd: unreadable condition"},
        {"a strike toward with a negative reach", "route 1\nsegment odd 5 - - toward 11 33 -3.0 route/odd.left.bin\nend\n",
         "segment odd: unreadable condition"},
        {"a strike toward with a word for its state", "route 1\nsegment odd 5 - - toward 11 33 3.0 ready route/odd.left.bin\nend\n",
         "segment odd: unreadable condition"},
        {"a strike toward with a negative state", "route 1\nsegment odd 5 - - toward 11 33 3.0 -1 route/odd.left.bin\nend\n",
         "segment odd: unreadable condition"},
        {"a strike toward with a word in its band", "route 1\nsegment odd 5 - - toward 11 33 3.0 -2.0 high route/odd.left.bin\nend\n",
         "segment odd: unreadable condition"},
        {"a strike toward whose band ends below its start",
         "route 1\nsegment odd 5 - - toward 11 33 3.0 1.5 -2.0 route/odd.left.bin\nend\n", "segment odd: unreadable condition"},
        {"a strike toward with a word too many", "route 1\nsegment odd 5 - - toward 11 33 3.0 23 -2.0 1.5 9 route/odd.left.bin\nend\n",
         "segment odd: unreadable condition"},
        {"a missing mirrored recording", "route 1\nsegment odd 5 - - toward 11 33 3.0 route/gone.left.bin\nend\n",
         "segment odd: recording \"route/gone.left.bin\" missing"},
        {"a refused mirrored recording", "route 1\nsegment odd 5 - - toward 11 33 3.0 route/damaged.bin\nend\n",
         "segment odd: recording \"route/damaged.bin\" refused"},
        {"a channel past the last", "route 1\nsegment odd 5 - - channel 16 now\nend\n", "segment odd: no channel 0-15"},
        {"a channel without its number", "route 1\nsegment odd 5 - - channel now\nend\n", "segment odd: no channel 0-15"},
        {"a pad past the last", "route 1\nsegment odd 5 - - pad 16 now\nend\n", "segment odd: no pad 0-15"},
        {"a pad on the keyboard's channel", "route 1\nsegment odd 5 - - pad 15 now\nend\n", "other than the keyboard's 15"},
        {"a pad without its number", "route 1\nsegment odd 5 - - pad now\nend\n", "segment odd: no pad"},
        {"a pad's missing recording", "route 1\nsegment odd 5 - - pad 1 route/lost.bin now\nend\n",
         "segment odd: recording \"route/lost.bin\" missing"},
        {"a pad's recording missing its mirror", "route 1\nsegment odd 5 - - pad 1 route/first.bin toward 11 33 3.0 route/second.bin\nend\n",
         "segment odd: recording \"route/first.left.bin\" missing"},
        {"a pad's refused recording", "route 1\nsegment odd 5 - - pad 1 route/damaged.bin now\nend\n",
         "segment odd: recording \"route/damaged.bin\" refused"},
        {"a seed past 32 bits", "route 1\nsegment odd 5 - - seed 4294967296 now\nend\n", "segment odd: no seed 0-4294967295"},
        {"a negative seed", "route 1\nsegment odd 5 - - seed -1 now\nend\n", "segment odd: no seed"},
        {"a seed without its number", "route 1\nsegment odd 5 - - seed now\nend\n", "segment odd: no seed"},
        {"a pose without its sequence", "route 1\nsegment odd 5 - - pose 24\nend\n", "segment odd: unreadable condition"},
        {"a join with nothing after it", "route 1\nsegment odd 5 - - now and\nend\n", "segment odd: unreadable condition"},
        {"a join with nothing before it", "route 1\nsegment odd 5 - - and now\nend\n", "segment odd: unreadable condition"},
        {"two towards joined", "route 1\nsegment odd 5 - - toward 11 33 3.0 route/a.left.bin and toward 11 34 3.0 route/b.left.bin\nend\n",
         "segment odd: unreadable condition"},
        {"a second hero's condition of no hero", "route 1\nsegment odd 5 - - second settled 11\nend\n", "segment odd: unreadable condition"},
        {"a second hero's condition missing", "route 1\nsegment odd 5 - - second\nend\n", "segment odd: unreadable condition"},
        {"a second hero's twice", "route 1\nsegment odd 5 - - second second hero 11 3.0\nend\n", "segment odd: unreadable condition"},
        {"an else without its condition", "route 1\nsegment odd 5 - - now else -\nend\n", "segment odd: no \"else <recording> <condition>\""},
        {"an else whose recording is a join", "route 1\nsegment odd 5 - - now else and now\nend\n", "segment odd: no \"else"},
        {"an else of a bad condition", "route 1\nsegment odd 5 - - now else - settled\nend\n", "segment odd: no \"else"},
        {"an else's missing recording", "route 1\nsegment odd 5 - - now else route/lost.bin now\nend\n",
         "segment odd: recording \"route/lost.bin\" missing"},
        {"an else's toward without its mirrored recording", "route 1\nsegment odd 5 - - now else - toward 11 33 3.0 route/gone.left.bin\nend\n",
         "segment odd: recording \"route/gone.left.bin\" missing"},
        {"an until without its frames", "route 1\nsegment odd 5 - - now until now\nend\n", "segment odd: no \"until <frames> <condition>\""},
        {"an until of no frames", "route 1\nsegment odd 5 - - now until 0 now\nend\n", "segment odd: no \"until"},
        {"an until without its condition", "route 1\nsegment odd 5 - - now until 60\nend\n", "segment odd: no \"until"},
        {"an until with a toward", "route 1\nsegment odd 5 - - now until 60 toward 11 33 3.0 route/a.left.bin\nend\n", "segment odd: no \"until"},
        {"an else after the until", "route 1\nsegment odd 5 - - now until 60 now else - now\nend\n", "segment odd: no \"until"},
        {"two untils", "route 1\nsegment odd 5 - - now until 60 now until 60 now\nend\n", "segment odd: no \"until"},
        {"a line after the end", whole + "segment late 5 - - now\nend\n", "a line after the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Route route;
        std::string error;
        // Capturing starts before the parse and stops right after it, so the log holds what this
        // one case wrote. Nothing between the two can leave the loop early.
        qzLogCapture::Start();
        EXPECT_FALSE(route.Parse(c.text, "route/demo.txt", &error));
        const std::string log = qzLogCapture::Stop();
        // rfind with position 0 can match only at the very start, so this asks whether the error
        // begins with the file's name.
        EXPECT_EQ(error.rfind("route \"route/demo.txt\": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        // The caller's error and the logged line must carry the same text; the log may hold more
        // around it.
        EXPECT_NE(log.find(error), std::string::npos) << "logged: " << log;
        // Segments read before the fault must be dropped too. In "a line after the end" two good
        // segments have already been parsed when the extra line turns up.
        EXPECT_TRUE(route.m_segments.empty());
    }
    Route missing;
    std::string error;
    EXPECT_FALSE(missing.Load("route/none.txt", &error));
    // Compared whole, unlike the cases above: a file that cannot be opened has no segment or line
    // to name.
    EXPECT_EQ(error, "route \"route/none.txt\": missing");
}

// Two segments of one name would share one recording file, the later one's: the kit refuses them.
TEST(RouteFile, TwoSegmentsOfOneNameAreRefused) {
    // Recording files are named after their segment, so both "pit" entries would use one file and
    // the first would replay "hold right 20" in place of "hold right 200". The "walk" between them
    // shows that the names need not be neighbours to clash.
    qzTempFolder folder;
    const std::vector<RouteSegmentRecipe> twice = {
        {"pit", "now", 1, "hold right 200", ""}, {"walk", "now", 1, "wait 2", ""}, {"pit", "now", 1, "hold right 20", ""}};
    EXPECT_FALSE(fixture::WriteRoute(folder.GetPath(), twice));
    // The refusal has to leave no route file behind, or a later load could pick up a route whose
    // recordings do not match it.
    EXPECT_FALSE(folder.Exists(fixture::kDemoRouteFile));
}

// A run of the road's opening keeps the segments up to the one named; a name no segment has changes nothing.
TEST(RouteFile, AnOpeningEndsAfterTheSegmentNamed) {
    // The rows run on one route and build on each other, so their order matters: an unknown name
    // leaves 3 segments, "third" is the last one and also leaves 3, "second" cuts to 2, "first" to
    // 1. After a cut the dropped names are no longer known.
    Route route;
    std::string error;
    ASSERT_TRUE(route.Parse("route 1\nsegment first 5 - - now\nsegment second 5 - - now\nsegment third 5 - - now\nend\n",
                            "route/demo.txt", &error))
        << error;
    const struct {
        const char* last;
        bool known;
        size_t kept;
    } rows[] = {{"fourth", false, 3}, {"third", true, 3}, {"second", true, 2}, {"", false, 2}, {"first", true, 1}};
    for (const auto& row : rows) {
        EXPECT_EQ(route.EndAfter(row.last), row.known) << row.last;
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_EQ(route.m_segments.size(), row.kept) << row.last;
        if (row.known) {
            EXPECT_EQ(route.m_segments.back().m_name, row.last);
        }
    }
}

// Channel 0 of a live input manager with the demo's input map, and a recorder attached to it.
class RouteScript : public ::testing::Test {
protected:
    // The action map is bound before the recorder is attached to the pad. The map's bytes are a
    // member and not a temporary, so the buffer handed to FixUp lives as long as the fixture does.
    RouteScript() : m_map(fixture::DefaultInputMapRecipe()), m_mapBytes(fixture::WriteInputMap(m_map)) {
        m_pad->BindActions(qzInputMap::FixUp(m_mapBytes.data(), m_mapBytes.size(), "demo map"));
        m_recorder.Attach(m_pad);
    }
    // The frames on which each action shows as pressed, held and released while the script replays.
    std::vector<std::string> Replay(const std::string& script, const std::vector<const char*>& actions, int frames) {
        // Turns the script into a recording and plays it at 60 frames a second. Each returned
        // string stands for one frame, with one letter per action in the order given, and " end"
        // added once the recorder has finished.
        std::vector<fixture::RecordingRecordRecipe> records;
        std::string error;
        EXPECT_TRUE(fixture::ConvertRouteScript(script, m_map, &records, &error)) << error;
        const fixture::Bytes block = fixture::WriteRecording(records);
        EXPECT_TRUE(m_recorder.Load(block.data(), block.size()));
        // Replay is switched on only after the recording is loaded, so that its first frame is the
        // loop's frame 0.
        m_recorder.SetReplay(true, true);
        std::vector<std::string> seen;
        for (int frame = 0; frame < frames; ++frame) {
            // The pad is stepped first, then the recorder, and the actions are read after both.
            // The frame numbers the tests expect are stated for this order.
            m_pad->Update(1.0f / 60.0f);
            m_recorder.Update(1.0f / 60.0f);
            std::string text;
            for (const char* name : actions) {
                const int32_t action = m_pad->GetActionIndex(name);
                // The order of the tests gives each action one letter. The action's value is
                // nonzero only on the frame it goes down, so that frame reads P even if the down
                // time has begun; later frames fall through to H, and the frame of letting go to
                // R.
                text += m_pad->GetActionValue(action) != 0.0f ? "P" : m_pad->GetActionDownTime(action) > 0.0f ? "H"
                        : m_pad->WasActionReleased(action) != 0.0f                                             ? "R"
                                                                                                                : ".";
            }
            seen.push_back(text + (m_recorder.IsReplayFinished() ? " end" : ""));
        }
        return seen;
    }

    // Members are built in this order and destroyed in reverse. m_pad comes from m_input, and
    // m_mapBytes is written from m_map, so neither may move above its source; the recorder,
    // attached to the pad, goes first at the end.
    qzInput m_input;
    qzController* m_pad = m_input.GetController(0);
    std::vector<fixture::InputActionRecipe> m_map;
    fixture::Bytes m_mapBytes;
    qzControllerActRecorder m_recorder;
};

// Each command lands on its own frame, whatever the single-precision sum of the replay's clock; a button presses
// every action the pad's button presses (buttonA confirms a menu, right moves its cursor).
TEST_F(RouteScript, CommandsLandOnTheirFramesAsAPadPressesThem) {
    // "wait 2" fills frames 0 and 1, and "press" is down for frame 2 alone. The hold starts on
    // frame 3, the same frame that shows the A actions released, and is down for 3, 4 and 5, which
    // gives P, H, H and then R on frame 6. The replay counts as finished from frame 7.
    EXPECT_EQ(Replay("wait 2, press buttonA, hold right 3", {"buttonA", "selectMenu", "right", "rightMenu"}, 9),
              (std::vector<std::string>{"....", "....", "PP..", "RRPP", "..HH", "..HH", "..RR", ".... end", ".... end"}));
    // Far into a long recording the records still land on their frames.
    const std::vector<std::string> late = Replay("wait 5000, press buttonB", {"buttonB"}, 5003);
    // Adding 1/60 thousands of times in single precision gathers rounding error, and a record
    // compared with that sum could slip to the frame beside it. The frames before and after are
    // checked too, so a slip either way shows. The run of 5003 frames ends at index 5002, just
    // past the release.
    EXPECT_EQ(late[4999], ".");
    EXPECT_EQ(late[5000], "P");
    EXPECT_EQ(late[5001], "R");
}

// A valid "wait 2" before the fault shows that the message quotes only the command at fault. An
// unknown verb and a known verb without its frame count get different messages, and the exact
// comparisons show that each call replaces the earlier error instead of adding to it.
TEST_F(RouteScript, AnUnknownActionOrCommandIsNamed) {
    std::vector<fixture::RecordingRecordRecipe> records;
    std::string error;
    EXPECT_FALSE(fixture::ConvertRouteScript("wait 2, press jump", m_map, &records, &error));
    EXPECT_EQ(error, "no action \"jump\" in the input map");
    EXPECT_FALSE(fixture::ConvertRouteScript("wait 2, dance 3", m_map, &records, &error));
    EXPECT_EQ(error, "unknown command \"dance 3\"");
    EXPECT_FALSE(fixture::ConvertRouteScript("hold right", m_map, &records, &error));
    EXPECT_EQ(error, "unreadable command \"hold right\"");
}

}  // namespace route_file_test
