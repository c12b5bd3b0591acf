#pragma once
// A route: segments the headless run plays in turn through the real input path. Each waits until its condition
// holds (within its bound of frames), then replays its recording through recorder slot 0 on controller 0, as a
// pad would press it, and keeps a picture when its recording has ended.
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qzControllerActRecorder.h"
#include "qzStandInPad.h"

class Player;
class qzApp;
class qzEntity;

struct RouteCondition {
    enum Kind : uint8_t { kNow, kSettled, kPending, kHero, kObject, kGone, kNear, kDialogue, kToward, kPose, kOver, kFlame, kHealth };
    Kind m_kind = kNow;
    int32_t m_state = -1;
    // The hero a condition about one reads: 0 the first, 1 the second ("second <condition>"), whose own
    // chances a co-op road waits for too.
    int32_t m_player = 0;
    // kNear: the least offset ahead of the hero; kToward: the reach either side; kHealth: the most health
    float m_x = 0.0f;
    float m_xMax = 0.0f;  // kNear: the greatest; kHero: the farthest x (infinite unless given)
    // kOver, kFlame: boxes about the hero, offsets ahead of him in the way he faces and heights over him; any may
    // hold (kFlame: for any floor flame a boss's bomb left).
    struct Band {
        float x, xMax, y, yMax;
    };
    std::vector<Band> m_bands;
    uint32_t m_type = 0;  // kObject, kGone, kNear, kToward, kOver: the object type
    int32_t m_objectState = -1;  // kNear, kToward: the enemy's state; -1: any
    // kToward: the heights over the hero the object must stand at (any unless given), so that a strike waits
    // for an enemy that hops over him to come down within its reach.
    float m_yMin = -std::numeric_limits<float>::infinity(), m_yMax = std::numeric_limits<float>::infinity();
    std::string m_mirrored;      // kToward: the recording played when the object lies left of the hero
    std::string m_sequence;      // kPose: the sequence the hero's sprite plays
    // Conditions joined to this one by "and": all must hold. At most one of them all is a kToward, which then
    // decides the way kOver's boxes lie ahead (toward its object, as its recording faces).
    std::vector<RouteCondition> m_and;

    bool Holds() const;
    // A kToward here or joined: the nearest live object of its type lies left of the hero (of `hero` when given:
    // a second player turns from where he stands), so the mirrored recording plays.
    bool FacesLeft(const Player* hero = nullptr) const;
    // The kToward here or joined, or null.
    const RouteCondition* Toward() const;
    std::string Describe() const;

private:
    // This condition alone; aheadLeft: kOver's boxes lie to the hero's left (null: the way he faces).
    bool HoldsAlone(const bool* aheadLeft) const;
    // The object lies in one of m_bands about the hero.
    bool InBands(const Player* hero, const qzEntity* object, const bool* aheadLeft) const;
    std::string DescribeAlone() const;
};

struct RouteSegment {
    std::string m_name;
    RouteCondition m_condition;
    uint32_t m_bound = 0;
    // The recording's saved block; empty: nothing to press.
    std::vector<uint8_t> m_recording;
    // kToward: the same with left and right swapped.
    std::vector<uint8_t> m_mirrored;
    std::string m_picture;
    // The condition is checked while the previous recording plays, and ends it.
    bool m_cut = false;
    // Passed over, not waited for, when its condition does not hold once the recording before it has ended.
    bool m_optional = false;
    // The controller channel the recording drives (15: the keyboard's, as a keyboard player presses).
    int32_t m_channel = 0;
    // A stand-in pad that presses the recording too, as its buttons: plugged into this channel of the device at
    // the first segment that names it and left there to the route's end, it is a pad as the device sees one (its
    // buttons, its idle time, never lost), for what reads pads rather than actions (the co-op joins) and for a
    // second player pressing along with the first. -1: none.
    int32_t m_pad = -1;
    // "pad <channel> <name>.bin": the pad's own recording, for a second player with input of his own, played
    // from the segment's start whatever input is chosen; empty: the chosen input's. In a segment with a toward,
    // "<name>.left.bin" beside it is the same mirrored, played when the toward's object lies left of the hero
    // playing on that pad.
    std::vector<uint8_t> m_padRecording, m_padMirrored;
    // The generator's seed as the segment starts: a draw the route depends on (a random fighter) is pinned by
    // the seed of the segment during which it is made.
    static constexpr uint32_t kDefaultSeed = 16;
    uint32_t m_seed = kDefaultSeed;
    // Other inputs ("else <recording> <condition>"), tried in turn when the segment's own condition does not
    // hold: the first whose condition holds plays its recording instead.
    struct Choice {
        RouteCondition m_condition;
        std::vector<uint8_t> m_recording, m_mirrored;
    };
    std::vector<Choice> m_else;
    // "until <frames> <condition>": the segment plays again each time its recording ends until the condition
    // holds (checked before each play, the first one too), within that many frames in all.
    bool m_repeats = false;
    RouteCondition m_until;
    uint32_t m_untilBound = 0;

    // The input whose condition holds: 0 its own, i for m_else[i - 1]; -1 none.
    int32_t Choose() const;
    const RouteCondition& ConditionOf(int32_t choice) const;
    // The recording the choice plays, mirrored when its object lies left of the hero.
    const std::vector<uint8_t>& RecordingOf(int32_t choice) const;
};

class Route {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr const char* kFile = "route/route.txt";

    // Reads the route and its recordings from the data; false (with a line naming the file, and the segment
    // where one is at fault, in the log and in *error) for a file that is missing, cut, of another version, or
    // whose recording is missing or refused.
    bool Load(const char* path, std::string* error);
    // The same from text already read; name: the file's, for messages.
    bool Parse(const std::string& text, const char* name, std::string* error);
    // Keeps the segments up to and including the one named, so that a run plays the road's opening; false, with
    // the route unchanged, when no segment has that name.
    bool EndAfter(const std::string& name);

    std::vector<RouteSegment> m_segments;
};

// Plays a route frame by frame on the running application.
class RoutePlayer {
public:
    RoutePlayer(qzApp& app, const Route& route);
    ~RoutePlayer();
    RoutePlayer(const RoutePlayer&) = delete;
    RoutePlayer& operator=(const RoutePlayer&) = delete;

    // Runs frames until the route is over, a segment waited past its bound or the program was asked to quit;
    // true when every segment played.
    bool Run();
    // One frame of the route; false once it is over.
    bool Step();
    bool Failed() const { return !m_failure.empty(); }
    // "route segment <name> ...": the segment, what it waited for and the state the game stood in.
    const std::string& GetFailure() const { return m_failure; }
    // Frames that last a sixtieth of a second in real time, as a player sees them; off, they run as fast as
    // they are drawn (the game's step is a sixtieth whatever the pace).
    void SetRealTime(bool on) { m_realTime = on; }
    // Called as each segment starts, before its first frame.
    void SetOnStart(std::function<void(const RouteSegment&)> onStart) { m_onStart = std::move(onStart); }
    // Pictures kept so far, as paths in the save folder.
    const std::vector<std::string>& GetPictures() const { return m_pictures; }

private:
    void Start(const RouteSegment& segment, int32_t choice);
    void KeepPicture(const std::string& name);
    void Detach();
    // The segment playing still presses its recording.
    bool StillPlaying() const;
    void RunFrame();
    void WaitForSaves();

    // A save not written in this long is left to finish in its own time.
    static constexpr std::chrono::seconds kSaveWait{5};
    static constexpr std::chrono::steady_clock::duration kFrame =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / 60.0));

    qzApp& m_app;
    const Route& m_route;
    qzControllerActRecorder m_recorder;
    std::unique_ptr<qzStandInPad> m_pads[qzControllerDevicePC::kChannels];
    size_t m_next = 0;            // the segment waited for
    const RouteSegment* m_playing = nullptr;
    bool m_playingRecords = false;  // the playing segment's chosen input has a recording
    uint32_t m_repeatFrames = 0;    // frames since a repeating segment first played
    uint32_t m_plays = 0;           // times it has played
    uint32_t m_waited = 0;
    std::string m_failure;
    std::vector<std::string> m_pictures;
    bool m_realTime = false;
    std::function<void(const RouteSegment&)> m_onStart;
    std::chrono::steady_clock::time_point m_frameEnd{};
};
