/*
 * Works out which object types are placed in the levels a campaign reaches, and compares them with
 * what the object factory can build. WalkMap plays through the level map and ReaperRoad reads a
 * menu listing; both yield game states. SurveyLevel turns one such state into the set of object
 * types its level file places, and Judge weighs two lists of surveys against the factory and a
 * list of exceptions. The functions that load a level make their own level and camera, so one call
 * leaves no level state behind for the next.
 */
#include "support/qzCampaignCensus.h"

#include "qzLevelProperty.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <algorithm>

#include "cinema/StorybookIntroEnv.h"
#include "frontend/LevelMapEnv.h"
#include "frontend/MirrorMenu.h"
#include "game/ObjectFactory.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzLevel.h"
#include "qzMenuLayout.h"
#include "qzSplineFormat.h"
#include "stage/tqWorld.h"
#include "tables/AnimBankTable.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "tables/LevelMapStageTable.h"
#include "tables/ObjectType.h"

namespace campaign_census {
namespace {

// Kind 5 map nodes test this bit in WalkMap, where kind 3 nodes test the one in their own row.
constexpr uint32_t kHomeTownOpenBit = 0x800000;

// The level is given a pointer to the caller's camera, so callers declare the camera before the
// level and it is destroyed after it. Campaign and camera are set before Setup runs, and a file
// that does not exist returns false with the level untouched.
bool LoadLevel(const std::string& file, uint8_t campaign, qzLevel* level, qzGameCamera* camera) {
    if (!std::filesystem::exists(file)) return false;
    level->m_campaign = campaign;
    level->m_pCamera = camera;
    return level->Setup(file.c_str(), nullptr);
}

// One node of the map graph in WalkMap. Key and position come from the level file, name and row
// from the stage table.
struct MapPoint {
    std::string name;
    uint32_t nameHash;
    uint32_t milestoneKey;
    float x, y;
    const LevelMapStageRow* row;
};

// WalkMap leaves these points out of its graph; otherwise a path end could attach to one of them
// instead of to a stage node.
bool IsCloudStep(uint32_t nameHash) {
    for (const LevelMapEnv::CoverRow& row : LevelMapEnv::s_coverTable) {
        if (row.m_nameHash == nameHash) return true;
    }
    return false;
}

std::string Hex(uint32_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// The stage rows whose bit is the given one, by node name.
std::string StagesWithBit(uint32_t bit) {
    std::string names;
    for (uint32_t i = 0; i < LevelMapStageTable::kRows; ++i) {
        const LevelMapStageRow& row = LevelMapStageTable::GetRow(i);
        // Only kind 1 rows count, because those are the nodes whose bit WalkMap adds to the
        // progress.
        if (row.m_kind == 1 && (row.m_progressBit & bit)) names += std::string(names.empty() ? "" : ", ") + row.m_nodeName;
    }
    return names.empty() ? "no stage" : names;
}

}  // namespace

// Returns an empty string for a state whose level path is null or empty, which SurveyLevel takes
// as having no level to load.
std::string LevelFileOf(int32_t state, uint32_t playerType) {
    const GameStateInfo& info = GameStateInfo::Get(state);
    if (!info.m_levelPath || !*info.m_levelPath) return std::string();
    tqWorld::StageNames names;
    tqWorld::BuildStageNames(state, playerType, info.m_levelPath, info.m_pakName, names);
    return std::string(names.m_levelPath) + ".lvb";
}

LevelSurvey SurveyLevel(int32_t state, uint32_t playerType) {
    LevelSurvey survey;
    survey.state = state;
    survey.file = LevelFileOf(state, playerType);
    if (survey.file.empty()) return survey;
    qzGameCamera camera;
    qzLevel level;
    // The hero's campaign number serves twice: the level is loaded with it, and nodes excluded
    // from it are skipped below.
    const auto campaign = static_cast<uint8_t>(HeroInfoTable::Get(int32_t(playerType)).m_levelCampaign);
    survey.found = LoadLevel(survey.file, campaign, &level, &camera);
    if (!survey.found) return survey;
    for (uint32_t i = 0; i < level.GetSpawnNodeCount(); ++i) {
        const qzLevelNode* node = level.GetNode(i);
        if (node->IsExcludedFrom(campaign)) continue;
        int32_t spawned = 0;
        // The factory may report a second type through the out value; zero means there is none.
        // Both types count as placed.
        if (!ObjectFactory::BuildsObject(node->m_objectType, &spawned)) continue;
        survey.types.insert(node->m_objectType);
        if (spawned) survey.types.insert(spawned);
        const char* behavior = node->m_objectType == OBJECTTYPE_NPC
                                   ? qzFindLevelProperty(node->m_properties, node->m_propertyCount, "behavior")
                                   : nullptr;
        if (behavior) survey.behaviors.insert(behavior);
    }
    return survey;
}

// The two fixed states come first, then the listed menu rows in order. A state already on the road
// is not added again, so each appears once.
std::vector<int32_t> ReaperRoad(uint32_t progressFlags) {
    std::vector<int32_t> road = {StorybookIntroEnv::kFirstStage, GAMESTATE_TOWER_HUB};
    int32_t rows[MirrorMenu::kMaxListed] = {};
    const int32_t count = MirrorMenu::ListRows(false, progressFlags, rows);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t state = MirrorMenu::GetRow(rows[i]).m_gameState;
        if (std::find(road.begin(), road.end(), state) == road.end()) road.push_back(state);
    }
    return road;
}

// Repeats a walk over the map graph until a pass enters no new stage, since each stage entered may
// set a progress bit that opens locks, nodes or paths. Stages and events are recorded once, in
// order of first entry. If the map does not load, the result holds only the starting progress.
MapWalk WalkMap(uint32_t startProgress) {
    MapWalk walk;
    walk.progress = startProgress;
    qzGameCamera camera;
    qzLevel level;
    walk.mapFound = LoadLevel(LevelMapEnv::kLevelPath, 0, &level, &camera);
    if (!walk.mapFound) return walk;

    std::vector<MapPoint> points;
    for (uint32_t i = 0; i < level.GetNamedPointCount(); ++i) {
        // Named points follow the spawn nodes in the level's node list, so with 10 spawn nodes
        // point 0 is node 10.
        const qzLevelNode* node = level.GetNode(level.GetSpawnNodeCount() + i);
        if (IsCloudStep(node->m_nameHash)) continue;
        const LevelMapStageRow* row = &LevelMapStageTable::GetRow(LevelMapStageTable::FindRowByNodeKey(node->m_nameHash));
        points.push_back({row->m_nodeName, node->m_nameHash, node->m_milestoneKey, node->m_x, node->m_y, row});
    }
    // A path joins the nodes nearest its two ends, as the map links its menu items.
    auto nearest = [&](const qzVec3& at) {
        // Stays -1 when no node lies within range. A node exactly at the range still counts, and
        // of two equally near nodes the later wins.
        int32_t best = -1;
        float bestDistance = LevelMapEnv::kPathNodeRange;
        for (size_t i = 0; i < points.size(); ++i) {
            const float distance = std::hypot(points[i].x - at.x, points[i].y - at.y);
            if (distance <= bestDistance) {
                best = static_cast<int32_t>(i);
                bestDistance = distance;
            }
        }
        return best;
    };

    // Holds indices into points and outlives the passes, which keeps a stage from being recorded
    // twice and guarantees that the loop ends.
    std::set<size_t> entered;
    bool more = true;
    while (more) {
        more = false;
        // Only the last pass's blocks are kept. That pass adds no progress, so they describe what
        // is still closed at the end.
        walk.blocks.clear();
        auto built = [&](uint32_t milestoneKey) {
            return MilestoneTable::Query(milestoneKey, walk.progress) != MilestoneTable::kNotReached;
        };
        // Links are rebuilt on each pass because the progress gained in the one before may have
        // built more paths or nodes.
        std::vector<std::vector<size_t>> links(points.size());
        for (uint32_t i = 0; i < level.GetPathCount(); ++i) {
            const qzSplineFormat* spline = level.GetPath(i);
            if (!built(spline->m_milestoneKey)) continue;
            const int32_t a = nearest(spline->Evaluate(0.0f)), b = nearest(spline->Evaluate(1.0f));
            // A path links two nodes only if both ends found one, they differ, and both are built.
            // The link works in both directions.
            if (a < 0 || b < 0 || a == b || !built(points[a].milestoneKey) || !built(points[b].milestoneKey)) continue;
            links[a].push_back(size_t(b));
            links[b].push_back(size_t(a));
        }
        size_t start = points.size();
        for (size_t i = 0; i < points.size(); ++i) {
            if (points[i].nameHash == qzHashString("plains")) start = i;
        }
        // The node count serves as "not found", which also covers a map without any points. The
        // break ends the outer loop, as no pass could begin.
        if (start == points.size()) {
            walk.blocks.push_back("the map has no \"plains\" node to start from");
            break;
        }
        std::vector<bool> seen(points.size(), false);
        std::vector<size_t> queue = {start};
        // Nodes are marked when queued, not when visited, so a node reached over several links is
        // handled once per pass.
        seen[start] = true;
        while (!queue.empty()) {
            const size_t at = queue.back();
            queue.pop_back();
            const MapPoint& point = points[at];
            const LevelMapStageRow& row = *point.row;
            bool passes = true;
            switch (row.m_kind) {
                case 1:
                    if (entered.insert(at).second) {
                        walk.stages.push_back(row.m_gameState);
                        // The new bit counts at once for nodes visited later in this pass. A lock
                        // met earlier stays closed until the next one: if it needs 0x4 and is
                        // visited before the stage that sets 0x4, pass one blocks there and pass
                        // two goes through.
                        walk.progress |= row.m_progressBit;
                        more = true;
                    }
                    break;
                case 2:
                    if (entered.insert(at).second) walk.events.push_back(row.m_gameState);
                    break;
                case 3:
                case 5: {
                    const uint32_t bit = row.m_kind == 5 ? kHomeTownOpenBit : row.m_progressBit;
                    if (walk.progress & bit) {
                        if (entered.insert(at).second) walk.events.push_back(row.m_gameState);
                    } else {
                        passes = false;
                        walk.blocks.push_back("\"" + point.name + "\" stays closed until progress bit " + Hex(bit));
                    }
                    break;
                }
                case 4:
                    // An open lock lets the walk through but is recorded neither as a stage nor as
                    // an event.
                    if (!(walk.progress & row.m_progressBit)) {
                        passes = false;
                        walk.blocks.push_back("lock \"" + point.name + "\" stays closed: its bit " + Hex(row.m_progressBit) +
                                              " is set by " + StagesWithBit(row.m_progressBit) +
                                              ", which play has not entered before it");
                    }
                    break;
                default: break;
            }
            // A closed node is not expanded, so what lies behind it is reached only if another
            // route leads there.
            if (!passes) continue;
            for (size_t next : links[at]) {
                if (seen[next]) continue;
                seen[next] = true;
                queue.push_back(next);
            }
        }
    }
    return walk;
}

bool LayoutHasItem(const std::string& layoutFile, int32_t key) {
    std::ifstream file(layoutFile, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened gives an empty image, and so false.
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.empty() || qzMenuLayout::Check(image.data(), image.size())) return false;
    const qzMenuLayout layout(image.data(), image.size());
    for (uint32_t menu = 0; menu < layout.GetMenuCount(); ++menu) {
        for (uint32_t i = 0; i < layout.GetItemCount(menu); ++i) {
            qzMenuLayoutItem item;
            layout.GetItem(menu, i, &item);
            if (item.key == key) return true;
        }
    }
    return false;
}

const char* ReasonName(Reason reason) {
    switch (reason) {
        case Reason::kLeastForm: return "least form";
        case Reason::kOwnerOnly: return "made by its owner";
        case Reason::kOtherEdition: return "another edition's campaign";
    }
    return "?";
}

// Sorts every type the factory builds into placed, excepted, found only in the ending, or at
// fault. The placed set must be filled first, because both later steps test against it.
Verdict Judge(const std::vector<LevelSurvey>& reached, const std::vector<Exception>& exceptions,
              const std::vector<LevelSurvey>& ending) {
    Verdict verdict;
    for (const LevelSurvey& survey : reached) {
        for (int32_t type : survey.types) {
            verdict.placed.insert(type);
            // emplace keeps the first entry, so a type placed by several levels is reported with
            // the earliest one in the list.
            verdict.where.emplace(type, GameStateInfo::Get(survey.state).m_enumName);
        }
    }
    std::map<int32_t, const Exception*> excepted;
    for (const Exception& row : exceptions) {
        if (!excepted.emplace(row.type, &row).second) {
            verdict.faults.push_back(std::string(kObjectTypeNames[row.type]) + ": listed twice among the exceptions");
        }
        if (!ObjectFactory::BuildsObject(row.type)) {
            verdict.faults.push_back(std::string(kObjectTypeNames[row.type]) +
                                     ": an exception the factory does not build from a level node");
        }
        // Counts rows, not types: a type listed twice is a fault and still adds to the count
        // twice.
        ++verdict.excepted[row.reason];
        if (verdict.placed.count(row.type)) {
            verdict.faults.push_back(std::string(kObjectTypeNames[row.type]) + ": listed as \"" +
                                     ReasonName(row.reason) + "\" but placed by " + verdict.where[row.type]);
        }
    }
    std::set<int32_t> endingTypes;
    for (const LevelSurvey& survey : ending) endingTypes.insert(survey.types.begin(), survey.types.end());
    for (int32_t type = 0; type < kObjectTypeCount; ++type) {
        // An exception takes precedence over the ending: a type that is in both is not put in
        // endingOnly.
        if (!ObjectFactory::BuildsObject(type) || verdict.placed.count(type) || excepted.count(type)) continue;
        if (endingTypes.count(type)) {
            verdict.endingOnly.insert(type);
            continue;
        }
        verdict.faults.push_back(std::string(kObjectTypeNames[type]) +
                                 ": built by the factory, placed by no level play reaches, and not an exception");
    }
    return verdict;
}

}  // namespace campaign_census
