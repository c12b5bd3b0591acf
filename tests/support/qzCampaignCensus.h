#pragma once
// Walks demo data in the working directory as play does, without booting the game: the level map from the
// plains (a stage counts as cleared once entered, so the locks its bit opens open), each reached state's level,
// the object types its nodes place and the types its spawners make. The census tests hold the expectations.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace campaign_census {

// One state's level as play loads it for a hero (the armoured one unless named).
struct LevelSurvey {
    int32_t state = 0;
    std::string file;  // relative to the data folder
    bool found = false;
    std::set<int32_t> types;  // placed by nodes of the hero's campaign, and made by their spawners
    std::set<std::string> behaviors;  // the "behavior" rows its town characters run
};

// The level file of a state as the world names it for the hero type ("<level path>.lvb", the reaper's "_v2"
// copies); empty for states without a level.
std::string LevelFileOf(int32_t state, uint32_t playerType = 0);
LevelSurvey SurveyLevel(int32_t state, uint32_t playerType = 0);

// The reaper's road: from its storybook into its first stage, from a stage's end to its tower hub, and from the
// hub's mirror to the stages the mirror lists for a file of that progress. In the order met, each state once.
std::vector<int32_t> ReaperRoad(uint32_t progressFlags);

struct MapWalk {
    bool mapFound = false;
    std::vector<int32_t> stages;  // stage states entered, in the order reached
    std::vector<int32_t> events;  // event and town states entered
    uint32_t progress = 0;        // the stage bits of every stage entered
    // Why the walk stopped short: each node it reached and could not pass, with what would open it.
    std::vector<std::string> blocks;
};
// Walks "levels/maps/levelMap.lvb" from the plains until no node opens more, from a file holding startProgress.
MapWalk WalkMap(uint32_t startProgress = 0);

// Whether the menu layout file (relative to the data folder) holds an item of that key in any of its menus.
bool LayoutHasItem(const std::string& layoutFile, int32_t key);

// Where an unplaced type may stay unplaced.
enum class Reason {
    kLeastForm,     // only a constructor over LevelObject: its numbered task builds it and places it
    kOwnerOnly,     // made by its owner (a boss, a spawner, a scene), never from a level node
    kOtherEdition,  // met only in another hero's campaign
};
const char* ReasonName(Reason reason);

struct Exception {
    int32_t type;
    Reason reason;
    const char* why;  // the numbered task that builds it, the owner, or the edition
};

struct Verdict {
    std::set<int32_t> placed;                // types with an object that play places
    std::map<int32_t, std::string> where;    // a type to the first state that places it
    std::vector<std::string> faults;         // one line per fault, naming the type
    std::map<Reason, int32_t> excepted;      // exception rows by reason
    std::set<int32_t> endingOnly;            // types only the ending chain places, and on no exception row
};
// Judges the surveys of the reached levels against the factory's built types and the exception list: a built
// type neither placed nor excepted is a fault, and so is an exception that play places after all. A type only
// the ending chain's levels place (entered once the last stage's boss is beaten) is counted apart, not a fault.
Verdict Judge(const std::vector<LevelSurvey>& reached, const std::vector<Exception>& exceptions,
              const std::vector<LevelSurvey>& ending = {});

}  // namespace campaign_census
