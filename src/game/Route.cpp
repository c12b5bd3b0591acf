/*
 * Plays a written route through the running game: a list of segments, each waiting for a condition
 * on the game's state before it replays recorded controller input. Parsing reads and tries the
 * recordings up front and keeps either the whole route or nothing. The player then steps frame by
 * frame: it sees whether the current input is still going, asks the next segment's conditions,
 * starts the input they choose and runs the app's frame. Conditions look at the live world each
 * time they are asked, so an answer, and the side a strike turns to, is good only for that moment.
 */
#include "game/Route.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include "bosses/PlagueFloorFlame.h"
#include "enemies/Enemy.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzConsole.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzMain.h"
#include "qzRandom.h"
#include "qzRenderObjectCapture.h"
#include "qzWorldManager.h"

namespace {
// How near an object stands to the x of its condition (a platform at the end of its path).
constexpr float kObjectReach = 0.05f;

// A state counts only once no transition is running, so a condition cannot hold while the state is
// still being entered or left.
bool SettledIn(int32_t state) { return qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning(); }

// Null stands for no world, no environment or no such hero, and callers test for it. The index is
// not checked: conditions pass 0, or 1 after the word "second".
const Player* HeroOf(int32_t player) {
    tqWorld* world = tqWorld::GetIfExists();
    return world && world->m_pEnv ? world->m_pEnv->m_pPlayer[player] : nullptr;
}

const Player* FirstHero() { return HeroOf(0); }

// The hero of the player whose input comes from this controller channel, or null.
const Player* HeroOnChannel(int32_t channel) {
    tqWorld* world = tqWorld::GetIfExists();
    if (!world || !world->m_pEnv || !qzInput::Exists()) return nullptr;
    for (int32_t player = 0; player < tqEnv::kMaxPlayers; ++player) {
        // The first player on the channel decides, even if his hero is null; the search does not
        // go on to the next player.
        if (qzInput::Get()->GetPlayerChannel(uint32_t(player)) == channel) return world->m_pEnv->m_pPlayer[player];
    }
    return nullptr;
}

// An enemy whose health is spent plays out its defeat before it goes: no longer one to strike at.
bool Defeated(const qzEntity* entity) {
    // An entity that is not an Enemy, or an enemy without a maximum health, is never taken for
    // defeated: a health of 0 means nothing where there was none to spend.
    const Enemy* enemy = dynamic_cast<const Enemy*>(entity);
    return enemy && enemy->m_combat.m_maxHealth > 0.0f && enemy->m_combat.m_health <= 0.0f;
}

// The live object of the type nearest the hero on x, or null.
const qzEntity* NearestOfType(const Player* hero, uint32_t type) {
    // Needs a hero and an existing world, since neither is tested here; callers get their hero
    // through SettledIn and HeroOf first. Distance is measured on x alone, so height plays no part
    // in which object is chosen.
    const qzEntity* nearest = nullptr;
    const float x = hero->GetPosition().x;
    tqWorld::Get()->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* entity) {
        if (entity->m_objectType != type || entity->IsDead() || Defeated(entity)) return;
        // Only a strictly smaller distance replaces the one held, so of two objects equally far on
        // either side the first one visited stays.
        if (!nearest || std::fabs(entity->GetPosition().x - x) < std::fabs(nearest->GetPosition().x - x)) nearest = entity;
    });
    return nearest;
}

// Takes one whole word as a decimal number: "12" passes, "12a" and a missing word do not. After a
// word that is no number *value has still been written, so it is of use only when the result is
// true.
bool ReadInt(std::istringstream& words, long* value) {
    std::string word;
    if (!(words >> word)) return false;
    char* end = nullptr;
    *value = std::strtol(word.c_str(), &end, 10);
    // The second test catches a word no digit was read from, where strtol leaves end at the start.
    return end && *end == '\0' && end != word.c_str();
}

// Reads exactly one condition, without any "and", and must use up all its words. The fields m_x
// and m_xMax are shared between kinds: a range of positions for hero, a range of distances for
// near, a greatest distance for toward and a greatest health for health.
bool ParseCondition(std::istringstream& words, RouteCondition* condition) {
    std::string kind;
    if (!(words >> kind)) return false;
    if (kind == "second") {
        // Of the second hero: only a condition about a hero has one to read.
        static const std::set<std::string> aboutAHero = {"hero", "near", "over", "flame", "toward", "health", "pose"};
        condition->m_player = 1;
        // The word after "second" replaces kind, so the branches below parse it as usual. A
        // repeated "second" is not in the set and is refused.
        if (!(words >> kind) || !aboutAHero.count(kind)) return false;
    }
    // Stays -1 for now and dialogue, which take no state and do not look at it when they are
    // asked.
    long state = -1;
    if (kind == "now") {
        condition->m_kind = RouteCondition::kNow;
    } else if (kind == "dialogue") {
        condition->m_kind = RouteCondition::kDialogue;
    } else if (kind == "settled" || kind == "pending") {
        condition->m_kind = kind == "settled" ? RouteCondition::kSettled : RouteCondition::kPending;
        if (!ReadInt(words, &state)) return false;
    } else if (kind == "hero") {
        condition->m_kind = RouteCondition::kHero;
        if (!ReadInt(words, &state) || !(words >> condition->m_x)) return false;
        // Without a second number the range is open to the right: "hero 5 40" holds at x 40 and
        // anywhere beyond, "hero 5 40 42" only from 40 to 42.
        condition->m_xMax = std::numeric_limits<float>::infinity();
        if (!(words >> std::ws).eof() && (!(words >> condition->m_xMax) || condition->m_xMax < condition->m_x)) return false;
    } else if (kind == "object") {
        condition->m_kind = RouteCondition::kObject;
        long type = 0;
        // A negative type is refused here because the field it goes into is unsigned and would
        // turn it into a large number.
        if (!ReadInt(words, &state) || !ReadInt(words, &type) || type < 0 || !(words >> condition->m_x)) return false;
        condition->m_type = uint32_t(type);
    } else if (kind == "near") {
        condition->m_kind = RouteCondition::kNear;
        long type = 0;
        if (!ReadInt(words, &state) || !ReadInt(words, &type) || type < 0 || !(words >> condition->m_x >> condition->m_xMax)) {
            return false;
        }
        condition->m_type = uint32_t(type);
        // -1 stands for any state of the object, and is what remains when the optional last word
        // is absent.
        long objectState = -1;
        if (!(words >> std::ws).eof() && !ReadInt(words, &objectState)) return false;
        condition->m_objectState = int32_t(objectState);
    } else if (kind == "over" || kind == "flame") {
        // A flame has no type of its own: its boxes follow the state alone.
        condition->m_kind = kind == "over" ? RouteCondition::kOver : RouteCondition::kFlame;
        long type = 0;
        if (!ReadInt(words, &state)) return false;
        if (condition->m_kind == RouteCondition::kOver && (!ReadInt(words, &type) || type < 0)) return false;
        condition->m_type = uint32_t(type);
        condition->m_bands.clear();
        // At least one box is needed, and each takes four numbers: "over 5 12 0 2 -1 1 3 4 0 1"
        // gives two boxes, while one to three numbers left over refuse the line.
        do {
            RouteCondition::Band band{};
            if (!(words >> band.x >> band.xMax >> band.y >> band.yMax) || band.xMax < band.x || band.yMax < band.y) {
                return false;
            }
            condition->m_bands.push_back(band);
        } while (!(words >> std::ws).eof());
    } else if (kind == "toward") {
        condition->m_kind = RouteCondition::kToward;
        long type = 0;
        // The word after the distance is put into m_mirrored for now; whether it is the recording
        // or the first of the optional numbers shows only once the rest has been read.
        if (!ReadInt(words, &state) || !ReadInt(words, &type) || type < 0 || !(words >> condition->m_x) ||
            condition->m_x < 0.0f || !(words >> condition->m_mirrored)) {
            return false;
        }
        condition->m_type = uint32_t(type);
        // An enemy state, a band of heights over the hero, or both, may stand before the recording: one word
        // more is the state, two the band, three both.
        std::vector<std::string> more{condition->m_mirrored};
        // With "toward 5 12 2.5 3 -1 1 hit.bin" the list becomes 3, -1, 1, hit.bin. The last is
        // the recording, which leaves three words: an odd count, so 3 is the enemy state, and then
        // -1 to 1 is the band of heights.
        for (std::string word; words >> word;) more.push_back(word);
        condition->m_mirrored = more.back();
        more.pop_back();
        if (more.size() > 3) return false;
        if (more.size() % 2 == 1) {
            std::istringstream number(more.front());
            long objectState = -1;
            // A negative state is refused, since below zero the field means that any state will
            // do.
            if (!ReadInt(number, &objectState) || objectState < 0) return false;
            condition->m_objectState = int32_t(objectState);
            // Taking the state off the front leaves either nothing or the two ends of the band.
            more.erase(more.begin());
        }
        if (more.size() == 2) {
            std::istringstream band(more[0] + " " + more[1]);
            if (!(band >> condition->m_yMin >> condition->m_yMax) || !(band >> std::ws).eof() ||
                !(condition->m_yMin <= condition->m_yMax)) {
                return false;
            }
        }
    } else if (kind == "health") {
        condition->m_kind = RouteCondition::kHealth;
        if (!ReadInt(words, &state) || !(words >> condition->m_x) || condition->m_x < 0.0f) return false;
    } else if (kind == "pose") {
        condition->m_kind = RouteCondition::kPose;
        if (!ReadInt(words, &state) || !(words >> condition->m_sequence)) return false;
    } else if (kind == "gone") {
        condition->m_kind = RouteCondition::kGone;
        long type = 0;
        if (!ReadInt(words, &state) || !ReadInt(words, &type) || type < 0) return false;
        condition->m_type = uint32_t(type);
    } else {
        return false;
    }
    condition->m_state = int32_t(state);
    std::string extra;
    // A word left over refuses the condition, so that "now 5" is reported instead of being played
    // as "now".
    return !(words >> extra);
}

// The words that join conditions and inputs on a segment's line; no condition reads one of them as its own.
bool IsJoin(const std::string& word) { return word == "and" || word == "else" || word == "until"; }

// Gives the size of the list when no word matches, which callers use as the end of the last part.
// It searches the whole line and knows nothing of where the caller's own part ends.
size_t NextOf(const std::vector<std::string>& words, size_t from, bool (*is)(const std::string&)) {
    while (from < words.size() && !is(words[from])) ++from;
    return from;
}

// words[from, to): "<condition> [and <condition>]...", with at most one toward among them.
bool ParseConjunction(const std::vector<std::string>& words, size_t from, size_t to, RouteCondition* condition) {
    // An empty part is refused, which catches a conjunction that starts or ends with "and" or has
    // two in a row.
    auto clause = [&](size_t begin, size_t end, RouteCondition* into) {
        std::string text;
        for (size_t i = begin; i < end; ++i) text += words[i] + " ";
        std::istringstream in(text);
        return begin < end && ParseCondition(in, into);
    };
    condition->m_and.clear();
    // The search can run past this part into a later branch, hence the min. In "now else a.bin
    // settled 5 and dialogue" the first condition is words 0 to 1, but the next "and" is word 5;
    // without the min it would swallow the branch.
    size_t end = std::min(NextOf(words, from, [](const std::string& w) { return w == "and"; }), to);
    if (!clause(from, end, condition)) return false;
    int towards = condition->m_kind == RouteCondition::kToward ? 1 : 0;
    while (end < to) {
        const size_t begin = end + 1;
        end = std::min(NextOf(words, begin, [](const std::string& w) { return w == "and"; }), to);
        RouteCondition also;
        if (!clause(begin, end, &also)) return false;
        towards += also.m_kind == RouteCondition::kToward ? 1 : 0;
        condition->m_and.push_back(std::move(also));
    }
    // One input can be turned towards only one object, and Toward returns the first it finds, so a
    // second would be silently passed over.
    return towards <= 1;
}
}  // namespace

// Returns 0 for the segment's own condition, i + 1 for m_else[i] and -1 when none holds. The order
// on the line is the order of preference: a later choice is taken only when those before it fail.
int32_t RouteSegment::Choose() const {
    if (m_condition.Holds()) return 0;
    for (size_t i = 0; i < m_else.size(); ++i) {
        if (m_else[i].m_condition.Holds()) return int32_t(i) + 1;
    }
    return -1;
}

// Takes a result of Choose that is not negative; 1 means the first entry of m_else, hence the step
// down by one.
const RouteCondition& RouteSegment::ConditionOf(int32_t choice) const {
    return choice > 0 ? m_else[size_t(choice) - 1].m_condition : m_condition;
}

// Asks where the toward's object stands now, so two calls on different frames may give different
// recordings. The reference points into the segment, and its contents may be empty for an input
// written as "-".
const std::vector<uint8_t>& RouteSegment::RecordingOf(int32_t choice) const {
    const bool left = ConditionOf(choice).FacesLeft();
    if (choice > 0) {
        const Choice& other = m_else[size_t(choice) - 1];
        return left ? other.m_mirrored : other.m_recording;
    }
    return left ? m_mirrored : m_recording;
}

// Looks one level deep, which is enough: ParseConjunction fills only the first condition's m_and,
// and the conditions in it have none of their own.
const RouteCondition* RouteCondition::Toward() const {
    if (m_kind == kToward) return this;
    for (const RouteCondition& also : m_and) {
        if (also.m_kind == kToward) return &also;
    }
    return nullptr;
}

// The side the toward turns to is worked out once and handed to each joined condition, so that
// boxes ahead of the hero are measured the way the strike will go and not the way he faces before
// it. Without a toward the pointer is null and his own facing counts.
bool RouteCondition::Holds() const {
    const RouteCondition* toward = Toward();
    const bool left = toward && toward->FacesLeft();
    const bool* aheadLeft = toward ? &left : nullptr;
    return HoldsAlone(aheadLeft) &&
           std::all_of(m_and.begin(), m_and.end(), [&](const RouteCondition& also) { return also.HoldsAlone(aheadLeft); });
}

// Answers for this condition only and leaves m_and to Holds. The world is looked at only after
// SettledIn has agreed, so during a transition the kinds that read heroes or objects are false.
bool RouteCondition::HoldsAlone(const bool* aheadLeft) const {
    switch (m_kind) {
    case kNow: return true;
    case kSettled: return SettledIn(m_state);
    // Asks about the state requested, not the current one, so it can hold before the change has
    // taken place.
    case kPending: return qzWorldManager::s_pendingState == m_state;
    case kHero: {
        const Player* hero = SettledIn(m_state) ? HeroOf(m_player) : nullptr;
        return hero && hero->IsGrounded() && hero->GetPosition().x >= m_x && hero->GetPosition().x <= m_xMax;
    }
    case kObject: {
        tqWorld* world = SettledIn(m_state) ? tqWorld::GetIfExists() : nullptr;
        const qzEntity* object = world && world->m_pEnv ? world->m_pEnv->FindEntityByType(m_type) : nullptr;
        // Only x is compared: for an object awaited at 12.0, 12.04 is near enough and 12.1 is not.
        return object && std::fabs(object->GetPosition().x - m_x) <= kObjectReach;
    }
    case kGone: {
        tqWorld* world = SettledIn(m_state) ? tqWorld::GetIfExists() : nullptr;
        const qzEntity* object = world && world->m_pEnv ? world->m_pEnv->FindEntityByType(m_type) : nullptr;
        // The world is tested again because a missing object and a missing world both leave object
        // null, and only the first means the object is gone. One that is dead but still in the
        // tree also counts as gone.
        return world && world->m_pEnv && (!object || object->IsDead());
    }
    case kNear: {
        const Player* hero = SettledIn(m_state) ? HeroOf(m_player) : nullptr;
        const qzEntity* object = hero ? tqWorld::Get()->m_pEnv->FindEntityByType(m_type) : nullptr;
        if (!hero || !hero->IsGrounded() || !object || object->IsDead()) return false;
        // Measured along the world's x and not by the hero's facing: with the hero at 10 and the
        // object at 14 this is 4, with the object at 6 it is -4. A range below zero thus asks for
        // an object to his left.
        const float ahead = object->GetPosition().x - hero->GetPosition().x;
        if (ahead < m_x || ahead > m_xMax) return false;
        const Enemy* enemy = dynamic_cast<const Enemy*>(object);
        // Once a state is asked for, an object that is not an Enemy cannot satisfy the condition.
        return m_objectState < 0 || (enemy && enemy->GetState() == m_objectState);
    }
    case kOver: {
        // Ahead in the way the hero faces, a strike's reach, or the way a joined toward's recording turns him.
        const Player* hero = SettledIn(m_state) ? HeroOf(m_player) : nullptr;
        const qzEntity* object = hero ? tqWorld::Get()->m_pEnv->FindEntityByType(m_type) : nullptr;
        if (!hero || !hero->IsGrounded() || !object || object->IsDead()) return false;
        if (Defeated(object)) return true;  // strikes left over play out at once
        return InBands(hero, object, aheadLeft);
    }
    case kFlame: {
        // Any of the floor flames a boss's bomb leaves, which have no type to look them up by.
        const Player* hero = SettledIn(m_state) ? HeroOf(m_player) : nullptr;
        if (!hero || !hero->IsGrounded()) return false;
        bool found = false;
        tqWorld::Get()->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* entity) {
            // A flame found earlier keeps the answer true, and the remaining children are then
            // passed without being measured.
            found = found || (!entity->IsDead() && dynamic_cast<const PlagueFloorFlame*>(entity) &&
                              InBands(hero, entity, aheadLeft));
        });
        return found;
    }
    case kHealth: {
        const Player* hero = SettledIn(m_state) ? HeroOf(m_player) : nullptr;
        // Holds at m_x or below, and only while he stands on the ground, so that a hero thrown
        // into the air by a hit is waited for.
        return hero && hero->IsGrounded() && hero->m_combat.m_health <= m_x;
    }
    case kPose: {
        // A pose held by a button: checked while the recording holding it plays, so that its picture sees it.
        const Player* hero = SettledIn(m_state) ? HeroOf(m_player) : nullptr;
        // Unlike the other conditions about a hero this one does not ask that he stand on the
        // ground, only that the named sequence is the one playing.
        return hero && hero->GetAnim() && hero->GetAnim()->IsSequence(m_sequence.c_str());
    }
    case kDialogue: {
        const DialogueManager& dialogue = DialogueManager::Get();
        // A page still being written out does not count, so a press recorded for this moment meets
        // a page that is fully shown.
        return dialogue.IsInitialised() && !dialogue.IsFinished() && dialogue.IsPageRevealed();
    }
    case kToward: {
        // Once none of the type is left, the strike goes ahead as written.
        const Player* hero = SettledIn(m_state) ? HeroOf(m_player) : nullptr;
        if (!hero || !hero->IsGrounded()) return false;
        // Defeated enemies are left out of the search, so the next strike turns to the nearest one
        // still alive. FacesLeft makes the same search and so agrees on which object is meant.
        const qzEntity* object = NearestOfType(hero, m_type);
        if (!object) return true;
        const Enemy* enemy = dynamic_cast<const Enemy*>(object);
        const float over = object->GetPosition().y - hero->GetPosition().y;
        // With the hero at x 10, objects at 8.2 and 13 and a distance of 2.5, the one at 8.2 is
        // nearest, 1.8 away, and is within reach. It alone is tested for height and state: if it
        // fails, the farther one is not tried.
        return std::fabs(object->GetPosition().x - hero->GetPosition().x) <= m_x && over >= m_yMin && over <= m_yMax &&
               (m_objectState < 0 || (enemy && enemy->GetState() == m_objectState));
    }
    }
    return false;
}

// One box holding the object's position is enough, edges included. Heights are the object's y less
// the hero's, so an object below him has a negative one.
bool RouteCondition::InBands(const Player* hero, const qzEntity* object, const bool* aheadLeft) const {
    const qzVec3 offset = object->GetPosition() - hero->GetPosition();
    const bool left = aheadLeft ? *aheadLeft : hero->IsFacingLeft();
    // Turns the offset so that forward is positive on either side: a hero at 10 facing left with
    // the object at 8 has an offset of -2, which is 2 ahead and falls in a box of 1 to 3.
    const float ahead = left ? -offset.x : offset.x;
    return std::any_of(m_bands.begin(), m_bands.end(), [&](const Band& band) {
        return ahead >= band.x && ahead <= band.xMax && offset.y >= band.y && offset.y <= band.yMax;
    });
}

// Answers for the whole conjunction through Toward. It is false without a toward, outside its
// state, when no object of the type is left and when the object is exactly level on x; in those
// cases the recording is played as written.
bool RouteCondition::FacesLeft(const Player* of) const {
    const RouteCondition* toward = Toward();
    if (!toward) return false;
    // A hero passed in takes the place of the one the condition names, so that a second player's
    // pad can be turned from where its own hero stands; null falls back to the named one.
    const Player* hero = SettledIn(toward->m_state) ? (of ? of : HeroOf(toward->m_player)) : nullptr;
    const qzEntity* object = hero ? NearestOfType(hero, toward->m_type) : nullptr;
    return object && object->GetPosition().x < hero->GetPosition().x;
}

// Builds the wording for the log and the failure message. It reads only the condition's own
// fields, never the world, so it can be called at any time.
std::string RouteCondition::Describe() const {
    auto alone = [](const RouteCondition& condition) {
        return (condition.m_player == 1 ? std::string("(of the second hero) ") : std::string()) + condition.DescribeAlone();
    };
    std::string out = alone(*this);
    for (const RouteCondition& also : m_and) out += " and " + alone(also);
    return out;
}

std::string RouteCondition::DescribeAlone() const {
    // Holds the kinds made of numbers alone; snprintf cuts what does not fit. Kinds with a name or
    // an open number of boxes are put together as strings below instead.
    char text[128];
    switch (m_kind) {
    case kNow: return "nothing";
    case kSettled: snprintf(text, sizeof(text), "state %d settled", int(m_state)); return text;
    case kPending: snprintf(text, sizeof(text), "state %d asked for", int(m_state)); return text;
    case kHero:
        // An infinite upper end means the line gave a single x, so only that one is shown.
        if (std::isinf(m_xMax)) snprintf(text, sizeof(text), "the hero standing in state %d at x %.1f", int(m_state), double(m_x));
        else snprintf(text, sizeof(text), "the hero standing in state %d at x %.1f to %.1f", int(m_state), double(m_x), double(m_xMax));
        return text;
    case kObject:
        snprintf(text, sizeof(text), "an object of type %u in state %d at x %.1f", unsigned(m_type), int(m_state), double(m_x));
        return text;
    case kGone: snprintf(text, sizeof(text), "no object of type %u in state %d", unsigned(m_type), int(m_state)); return text;
    case kNear:
        snprintf(text, sizeof(text), "an object of type %u (state %d) %.1f to %.1f ahead of the hero standing in state %d",
                 unsigned(m_type), int(m_objectState), double(m_x), double(m_xMax), int(m_state));
        return text;
    case kOver:
    case kFlame: {
        std::string out = (m_kind == kFlame ? std::string("a floor flame") : "an object of type " + std::to_string(m_type)) +
                          " in a box about the hero standing in state " + std::to_string(m_state) + ":";
        char band[192];
        for (const Band& b : m_bands) {
            snprintf(band, sizeof(band), " %.1f to %.1f ahead, %.1f to %.1f over", double(b.x), double(b.xMax), double(b.y),
                     double(b.yMax));
            out += band;
        }
        return out;
    }
    case kHealth:
        snprintf(text, sizeof(text), "the hero standing in state %d with at most %.1f health", int(m_state), double(m_x));
        return text;
    case kDialogue: return "a dialogue page waiting for a press";
    case kPose: return "the hero in state " + std::to_string(m_state) + " playing \"" + m_sequence + "\"";
    case kToward: {
        snprintf(text, sizeof(text), "the hero standing in state %d within %.1f of the nearest object of type %u", int(m_state),
                 double(m_x), unsigned(m_type));
        std::string out = text;
        if (m_objectState >= 0) out += " (state " + std::to_string(m_objectState) + ")";
        // The band is left out when both ends are infinite, meaning none was asked for. The buffer
        // can be used again here because its first text is already copied into out.
        if (!std::isinf(m_yMin) || !std::isinf(m_yMax)) {
            snprintf(text, sizeof(text), " %.1f to %.1f over him", double(m_yMin), double(m_yMax));
            out += text;
        }
        return out + ", or none left";
    }
    }
    return "?";
}

// Leaves the route empty on failure, with the reason both in *error and in the log; error must not
// be null. Presence is asked before reading so that a missing file and one that cannot be read
// give different messages.
bool Route::Load(const char* path, std::string* error) {
    m_segments.clear();
    if (!qzFileReader::IsInData(path)) {
        *error = std::string("route \"") + path + "\": missing";
        qzLog("%s\n", error->c_str());
        return false;
    }
    qzFileReader reader;
    const char* bytes = static_cast<const char*>(reader.ReadAll(path));
    if (!bytes) {
        *error = std::string("route \"") + path + "\": unreadable";
        qzLog("%s\n", error->c_str());
        return false;
    }
    // Copied by length before the reader frees its block, since parsing goes on after that.
    const std::string text(bytes, reader.GetSize());
    reader.FreeReadAll();
    return Parse(text, path, error);
}

// All or nothing: any fault goes through refuse, which drops the segments read so far, so a caller
// never holds half a route. The name is used only in messages.
bool Route::Parse(const std::string& text, const char* name, std::string* error) {
    m_segments.clear();
    auto refuse = [&](const std::string& why) {
        m_segments.clear();
        *error = std::string("route \"") + name + "\": " + why;
        qzLog("%s\n", error->c_str());
        return false;
    };
    std::istringstream lines(text);
    std::string line;
    long version = -1;
    {
        std::istringstream words(std::getline(lines, line) ? line : std::string());
        std::string word;
        if (!(words >> word) || word != "route" || !ReadInt(words, &version)) return refuse("no \"route <version>\" line");
    }
    // Only an exact match is read; there is no conversion from older or newer versions.
    if (version != long(kVersion)) {
        return refuse("version " + std::to_string(version) + ", this program reads " + std::to_string(kVersion));
    }
    // A file cut anywhere lacks its last line: said so before a cut line is read as a damaged one.
    const size_t last = text.find_last_not_of(" \t\r\n");
    // For a text ending in "\nend\n", last is the index of the d and the newline before the e
    // gives the start of the line. With no newline before it, npos + 1 wraps to 0 and the whole
    // text is the last line.
    const size_t lastLine = last == std::string::npos ? 0 : text.find_last_of('\n', last) + 1;
    if (last == std::string::npos || text.compare(lastLine, last + 1 - lastLine, "end") != 0) {
        return refuse("cut short: no end line");
    }
    bool ended = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        // Blank lines were skipped just above, so they may follow the end line; anything else may
        // not.
        if (ended) return refuse("a line after the end");
        if (word == "end") {
            ended = true;
            continue;
        }
        RouteSegment segment;
        long bound = 0;
        std::string recording, picture, padRecording;
        if (word != "segment" || !(words >> segment.m_name) || !ReadInt(words, &bound) || bound < 0 ||
            !(words >> recording >> picture)) {
            return refuse("unreadable line \"" + line + "\"");
        }
        segment.m_bound = uint32_t(bound);
        if (picture != "-") segment.m_picture = picture;
        // The optional words cut, optional, channel, pad and seed are each tried in this fixed
        // order, and a word that does not match is given back by seekg. One out of its place is
        // therefore read as the start of the condition and refused there. Giving back also works
        // for the last word on the line, as seekg clears the end mark that reading it set.
        const std::streampos before = words.tellg();
        if (words >> word && word == "cut") segment.m_cut = true;
        else words.seekg(before);
        const std::streampos beforeOptional = words.tellg();
        if (words >> word && word == "optional") segment.m_optional = true;
        else words.seekg(beforeOptional);
        const std::streampos beforeChannel = words.tellg();
        if (words >> word && word == "channel") {
            long channel = -1;
            if (!ReadInt(words, &channel) || channel < 0 || channel >= QZ_CONTROLLERS_MAX) {
                return refuse("segment " + segment.m_name + ": no channel 0-" + std::to_string(QZ_CONTROLLERS_MAX - 1) +
                              " in \"" + line + "\"");
            }
            segment.m_channel = int32_t(channel);
        } else {
            words.seekg(beforeChannel);
        }
        const std::streampos beforePad = words.tellg();
        if (words >> word && word == "pad") {
            long pad = -1;
            // The player keeps a stand-in for each channel a pad may name.
            static_assert(QZ_CONTROLLERS_MAX <= qzControllerDevicePC::kChannels, "a pad channel past the device's");
            if (!ReadInt(words, &pad) || pad < 0 || pad >= QZ_CONTROLLERS_MAX || pad == qzController::kKeyboardChannel) {
                return refuse("segment " + segment.m_name + ": no pad 0-" + std::to_string(QZ_CONTROLLERS_MAX - 1) +
                              " other than the keyboard's " + std::to_string(qzController::kKeyboardChannel) + " in \"" +
                              line + "\"");
            }
            segment.m_pad = int32_t(pad);
            // A recording's file name cannot be taken for a condition's word, none of which ends so.
            const std::streampos beforeOwn = words.tellg();
            if (words >> word && word.size() > 4 && word.compare(word.size() - 4, 4, ".bin") == 0) padRecording = word;
            else words.seekg(beforeOwn);
        } else {
            words.seekg(beforePad);
        }
        const std::streampos beforeSeed = words.tellg();
        if (words >> word && word == "seed") {
            std::string number;
            char* end = nullptr;
            // strtoull would accept a minus sign and wrap the number round, so a leading one is
            // turned away first. In that case, or with no number at all, end stays null and the
            // test below refuses it. 4294967295 is the largest seed taken; a number too large even
            // for strtoull comes back as its maximum and fails the same test.
            const unsigned long long seed = words >> number && number[0] != '-' ? std::strtoull(number.c_str(), &end, 10) : 0;
            if (!end || *end != '\0' || end == number.c_str() || seed > UINT32_MAX) {
                return refuse("segment " + segment.m_name + ": no seed 0-" + std::to_string(UINT32_MAX) + " in \"" + line + "\"");
            }
            segment.m_seed = uint32_t(seed);
        } else {
            words.seekg(beforeSeed);
        }
        // "<condition> [else <recording> <condition>]... [until <frames> <condition>]".
        std::vector<std::string> rest;
        for (std::string next; words >> next;) rest.push_back(next);
        const auto isBranch = [](const std::string& w) { return w == "else" || w == "until"; };
        // In "now else b.bin settled 5 until 600 gone 5 12" this stops at word 1. The loop then
        // takes b.bin and words 3 to 5 as a choice and stops at word 5, where until reads 600 and
        // the condition from word 7 to the end.
        size_t at = NextOf(rest, 0, isBranch);
        if (!ParseConjunction(rest, 0, at, &segment.m_condition)) {
            return refuse("segment " + segment.m_name + ": unreadable condition in \"" + line + "\"");
        }
        std::vector<std::string> choiceRecordings;
        while (at < rest.size() && rest[at] == "else") {
            const size_t end = NextOf(rest, at + 1, isBranch);
            RouteSegment::Choice choice;
            // The smallest branch is "else", a recording and one word of condition, hence at + 3.
            // A joining word in the recording's place means the recording was left out.
            if (end < at + 3 || IsJoin(rest[at + 1]) || !ParseConjunction(rest, at + 2, end, &choice.m_condition)) {
                return refuse("segment " + segment.m_name + ": no \"else <recording> <condition>\" in \"" + line + "\"");
            }
            choiceRecordings.push_back(rest[at + 1]);
            segment.m_else.push_back(std::move(choice));
            at = end;
        }
        if (at < rest.size()) {
            long frames = 0;
            std::istringstream number(at + 1 < rest.size() ? rest[at + 1] : std::string());
            const size_t end = NextOf(rest, at + 1, isBranch);
            // Until must close the line: a further else or until would make end fall short of the
            // size. A toward is refused in it because no input hangs on this condition that could
            // be turned. The number is tested before the condition, so nothing is read beyond a
            // line that stops at "until".
            if (end != rest.size() || !ReadInt(number, &frames) || frames <= 0 ||
                !ParseConjunction(rest, at + 2, end, &segment.m_until) || segment.m_until.Toward()) {
                return refuse("segment " + segment.m_name + ": no \"until <frames> <condition>\" at the end of \"" + line + "\"");
            }
            segment.m_repeats = true;
            segment.m_untilBound = uint32_t(frames);
        }
        // A recording the recorder's own loader takes, or an empty string naming what is wrong with it.
        auto read = [&](const std::string& path, std::vector<uint8_t>* into) -> std::string {
            if (!qzFileReader::IsInData(path.c_str())) return "segment " + segment.m_name + ": recording \"" + path + "\" missing";
            qzFileReader reader;
            const uint8_t* block = static_cast<const uint8_t*>(reader.ReadAll(path.c_str()));
            if (block) {
                // The segment keeps its own copy, because the reader's block is freed on the next
                // line.
                into->assign(block, block + reader.GetSize());
                reader.FreeReadAll();
            }
            qzControllerActRecorder check;
            if (!block || !check.Load(into->data(), into->size())) {
                return "segment " + segment.m_name + ": recording \"" + path + "\" refused";
            }
            return std::string();
        };
        // Each input's recording, and its mirrored one when a toward turns it.
        auto readInput = [&](const std::string& path, const RouteCondition& condition, std::vector<uint8_t>* into,
                             std::vector<uint8_t>* mirrored) {
            // A path of "-" leaves the recording empty, which Start takes as an input that presses
            // nothing.
            std::string fault = path != "-" ? read(path, into) : std::string();
            if (fault.empty() && condition.Toward()) fault = read(condition.Toward()->m_mirrored, mirrored);
            return fault;
        };
        std::string fault = readInput(recording, segment.m_condition, &segment.m_recording, &segment.m_mirrored);
        if (fault.empty() && !padRecording.empty()) {
            fault = read(padRecording, &segment.m_padRecording);
            // The pad's recording is shared by the segment's own condition and all its choices, so
            // its mirrored twin is needed as soon as one of them has a toward.
            bool turns = segment.m_condition.Toward() != nullptr;
            for (const RouteSegment::Choice& choice : segment.m_else) turns = turns || choice.m_condition.Toward();
            // Replaces the ending: "second.bin" gives "second.left.bin".
            const std::string mirrored = padRecording.substr(0, padRecording.size() - 4) + ".left.bin";
            if (fault.empty() && turns) fault = read(mirrored, &segment.m_padMirrored);
        }
        for (size_t i = 0; i < segment.m_else.size() && fault.empty(); ++i) {
            RouteSegment::Choice& choice = segment.m_else[i];
            // choiceRecordings runs parallel to m_else, one path pushed for each choice, so the
            // same index serves both.
            fault = readInput(choiceRecordings[i], choice.m_condition, &choice.m_recording, &choice.m_mirrored);
        }
        if (!fault.empty()) return refuse(fault);
        m_segments.push_back(std::move(segment));
    }
    return true;
}

// Keeps the named segment and drops those after it. With a name used twice the first one counts,
// and an unknown name returns false and leaves the route as it was.
bool Route::EndAfter(const std::string& name) {
    const auto last = std::find_if(m_segments.begin(), m_segments.end(),
                                   [&](const RouteSegment& segment) { return segment.m_name == name; });
    if (last == m_segments.end()) return false;
    m_segments.erase(last + 1, m_segments.end());
    return true;
}

RoutePlayer::RoutePlayer(qzApp& app, const Route& route) : m_app(app), m_route(route) {}

RoutePlayer::~RoutePlayer() { Detach(); }

// Runs at the route's end, on failure and from the destructor, so it must bear being repeated. The
// app's slot is cleared only while it still holds this recorder, which leaves one that someone
// else has put there alone.
void RoutePlayer::Detach() {
    if (m_app.m_recorders[0] == &m_recorder) {
        m_app.m_recorders[0] = nullptr;
        m_app.m_recorderActive[0] = 0;
    }
    // While its controller still exists: the input manager outlives the run.
    m_recorder.Attach(nullptr);
    for (std::unique_ptr<qzStandInPad>& pad : m_pads) pad.reset();
}

bool RoutePlayer::StillPlaying() const {
    if (!m_playing) return false;
    // A pad with a recording of its own plays it out even when the chosen input presses nothing.
    const qzStandInPad* pad = m_playing->m_pad >= 0 ? m_pads[m_playing->m_pad].get() : nullptr;
    if (pad && !pad->IsFinished()) return true;
    return m_playingRecords && !m_recorder.IsReplayFinished();
}

// Takes a choice of 0 or more from Choose. The segment is kept by address in m_playing, so the
// route's list must not change while it is played.
void RoutePlayer::Start(const RouteSegment& segment, int32_t choice) {
    const RouteCondition& condition = segment.ConditionOf(choice);
    std::string which;
    if (segment.m_repeats) which += " (play " + std::to_string(m_plays) + ")";
    if (choice > 0) which += " (else " + std::to_string(choice) + ")";
    if (const Player* hero = FirstHero()) {
        qzLog("Route segment %s%s, the hero at %.2f %.2f, health %.1f, state %d%s\n", segment.m_name.c_str(), which.c_str(),
              double(hero->GetPosition().x), double(hero->GetPosition().y), double(hero->m_combat.m_health),
              int(hero->GetState()), hero->InputOn() ? "" : ", input off");
        // A second player's own input is tuned from where he stood as each segment began.
        const tqWorld* world = tqWorld::GetIfExists();
        if (const Player* second = segment.m_pad >= 0 && world && world->m_pEnv ? world->m_pEnv->m_pPlayer[1] : nullptr) {
            qzLog("  the second hero at %.2f %.2f, health %.1f, state %d\n", double(second->GetPosition().x),
                  double(second->GetPosition().y), double(second->m_combat.m_health), int(second->GetState()));
        }
        // A fight played by strikes is tuned from where its enemy stood and what it did as each began.
        if (const RouteCondition* toward = condition.Toward()) {
            if (const Enemy* enemy = dynamic_cast<const Enemy*>(NearestOfType(hero, toward->m_type))) {
                qzLog("  its enemy at %.2f %.2f, state %d, health %.1f\n", double(enemy->GetPosition().x),
                      double(enemy->GetPosition().y), int(enemy->GetState()), double(enemy->m_combat.m_health));
            }
        }
    } else {
        qzLog("Route segment %s%s\n", segment.m_name.c_str(), which.c_str());
    }
    if (m_onStart) m_onStart(segment);
    // Seeded after the callback, so that random numbers drawn in it do not shift the ones the
    // segment's play depends on.
    g_random.Seed(segment.m_seed);
    m_playing = &segment;
    const std::vector<uint8_t>& recording = segment.RecordingOf(choice);
    // A toward's mirrored recording is there whenever its own is.
    m_playingRecords = !(choice > 0 ? segment.m_else[size_t(choice) - 1].m_recording : segment.m_recording).empty();
    // A recording cut short lets go of the stand-in's buttons as of the recorder's actions.
    for (std::unique_ptr<qzStandInPad>& standIn : m_pads) {
        if (standIn) standIn->Stop();
    }
    if (segment.m_pad >= 0 && qzInput::Exists()) {
        std::unique_ptr<qzStandInPad>& standIn = m_pads[segment.m_pad];
        if (!standIn) standIn = std::make_unique<qzStandInPad>(segment.m_pad);
        const Player* padHero = HeroOnChannel(segment.m_pad);
        // The pad's own hero is measured, not the one the toward names: with an enemy between the
        // two heroes, one must strike to the right and the other to the left.
        const bool left = !segment.m_padMirrored.empty() && condition.FacesLeft(padHero);
        // Without a recording of its own the pad repeats the presses chosen for the main channel,
        // already turned the way that input is.
        const std::vector<uint8_t>& presses =
            segment.m_padRecording.empty() ? recording : left ? segment.m_padMirrored : segment.m_padRecording;
        if (!presses.empty()) standIn->Play(presses.data(), presses.size());
    }
    qzController* pad = qzInput::Exists() ? qzInput::Get()->GetController(uint32_t(segment.m_channel)) : nullptr;
    if (!m_playingRecords || !pad) {
        m_recorder.Reset(true);
        return;
    }
    if (m_recorder.GetController() != pad) m_recorder.Attach(pad);
    m_recorder.Load(recording.data(), recording.size());
    m_recorder.SetReplay(true, true);
    m_app.m_recorders[0] = &m_recorder;
    m_app.m_recorderActive[0] = 1;
}

// The capture is written under one fixed name, so an existing screenshot is first moved aside, the
// new file is then moved to the wanted name and the old one put back. Another order would
// overwrite one of the two.
void RoutePlayer::KeepPicture(const std::string& name) {
    if (qzApp::IsQuitRequested()) return;
    const std::string folder = qzFileReader::GetSaveFolder();
    const std::string shot = folder + "/" + qzRenderObjectCapture::kScreenshotFile;
    const bool screenshot = name == qzRenderObjectCapture::kScreenshotFile;
    // A screenshot taken before stays as it was; the screenshot itself is taken as the console command takes
    // it, with the answer to a typed console line in the log.
    const std::string kept = shot + ".kept";
    const bool hadShot = !screenshot && std::rename(shot.c_str(), kept.c_str()) == 0;
    if (qzRenderObjectCapture::RequestCapture()) {
        if (screenshot) qzConsole::Execute("vsyncStatus");
        // The capture is asked for before this frame and its file is moved after it, so keeping a
        // picture moves the game on by a frame.
        RunFrame();
        const std::string path = folder + "/" + name;
        // When the wanted name is the screenshot's own, the file is already in place and is not
        // renamed.
        if (screenshot || std::rename(shot.c_str(), path.c_str()) == 0) {
            qzLog("Route picture: %s\n", path.c_str());
            m_pictures.push_back(path);
        }
    }
    // Done even if the capture was not granted or the move failed, so the earlier screenshot is
    // not left under its temporary name.
    if (hadShot) std::rename(kept.c_str(), shot.c_str());
}

// Moves the route on by a frame and returns true while there is more to do. False means a quit, a
// failure or the end of the route, which Run tells apart afterwards.
bool RoutePlayer::Step() {
    if (qzApp::IsQuitRequested() || Failed()) return false;
    const bool playing = StillPlaying();
    // Input that has run out leaves its picture before the next segment is looked at, so the
    // picture shows its result and nothing of what follows.
    if (!playing && m_playing) {
        if (!m_playing->m_picture.empty()) KeepPicture(m_playing->m_picture);
        m_playing = nullptr;
    }
    // After the last segment has started, frames go on until its input is played out; only then is
    // the recorder let go.
    if (m_next >= m_route.m_segments.size()) {
        if (m_playing) {
            RunFrame();
            return true;
        }
        Detach();
        return false;
    }
    const RouteSegment& next = m_route.m_segments[m_next];
    // Counts steps from the one after the first play, with the time between plays included. With a
    // bound of 600 the 601st such step fails, before the until condition is asked again.
    if (next.m_repeats && m_plays > 0 && ++m_repeatFrames > next.m_untilBound) {
        m_failure = "route segment " + next.m_name + " played " + std::to_string(m_plays) + " times in " +
                    std::to_string(next.m_untilBound) + " frames without " + next.m_until.Describe();
        qzLog("%s\n", m_failure.c_str());
        Detach();
        return false;
    }
    // A repeating segment cuts the recording before it, not its own.
    if (!m_playing || (next.m_cut && m_playing != &next)) {
        // Until is asked before the segment's own conditions and also before its first play, so a
        // repeating segment whose goal is already met is not played at all. -2 keeps this apart
        // from the -1 of Choose.
        const int32_t choice = next.m_repeats && next.m_until.Holds() ? -2 : next.Choose();
        if (choice == -2) {
            // Repeated until it holds: on to the next segment.
            ++m_next;
            m_waited = 0;
            m_plays = 0;
            m_repeatFrames = 0;
            // The next segment is tried at once, without a frame in between. Each such call has
            // moved m_next on, so it comes to an end.
            return Step();
        }
        if (choice >= 0) {
            // A recording cut short still leaves its picture.
            if (m_playing && !m_playing->m_picture.empty()) KeepPicture(m_playing->m_picture);
            // A repeating segment keeps its place and is chosen again once its input has finished;
            // only its until moves the route past it.
            if (!next.m_repeats) ++m_next;
            m_waited = 0;
            // Raised before Start, which prints it, so the first play is logged as play 1. It goes
            // back to 0 after a segment that does not repeat, or the check on repeated frames
            // would apply to the next one.
            ++m_plays;
            Start(next, choice);
            if (!next.m_repeats) m_plays = 0;
        } else if (!m_playing && next.m_optional) {
            qzLog("Route segment %s passed over\n", next.m_name.c_str());
            ++m_next;
            m_waited = 0;
        } else if (m_waited++ >= next.m_bound) {
            char where[128];
            snprintf(where, sizeof(where), "state %d (pending %d, transitioning %d)", int(qzWorldManager::s_currentState),
                     int(qzWorldManager::s_pendingState), qzWorldManager::IsTransitioning() ? 1 : 0);
            m_failure = "route segment " + next.m_name + " waited " + std::to_string(next.m_bound) + " frames for " +
                        next.m_condition.Describe();
            for (const RouteSegment::Choice& choice : next.m_else) m_failure += ", or " + choice.m_condition.Describe();
            m_failure += std::string(" in ") + where;
            // A cut's bound counts from the start of the recording it cuts: a hero still walking to the condition
            // when it runs out is not one who stopped short.
            if (m_playing) m_failure += ", the recording of " + m_playing->m_name + " still playing";
            if (const Player* hero = FirstHero()) {
                snprintf(where, sizeof(where), ", the hero at x %.2f y %.2f", double(hero->GetPosition().x),
                         double(hero->GetPosition().y));
                m_failure += where;
            }
            qzLog("%s\n", m_failure.c_str());
            Detach();
            return false;
        }
    }
    // A hero attaches its own recorder to its controller when it is built: the route's replay takes the
    // controller back before the hero reads it.
    qzController* pad = m_recorder.GetController();
    if (m_playing && m_playingRecords && pad && pad->m_recorder != &m_recorder) m_recorder.Attach(pad);
    RunFrame();
    return true;
}

// Every frame of a route goes through here, those for pictures included. Without m_realTime they
// follow one another as fast as the app can run them.
void RoutePlayer::RunFrame() {
    WaitForSaves();
    m_app.RunFrame();
    if (!m_realTime) return;
    // Behind by more than a frame: no catching up.
    const auto now = std::chrono::steady_clock::now();
    // The zero time marks the first frame, which has no end to keep to yet. When late by up to one
    // frame the old schedule stays, the sleep is short or none and the delay is made up; when
    // later than that, the schedule starts again from now.
    if (m_frameEnd.time_since_epoch().count() == 0 || now > m_frameEnd + kFrame) m_frameEnd = now;
    m_frameEnd += kFrame;
    std::this_thread::sleep_until(m_frameEnd);
}

// The save thread keeps the wall clock and the frames do not: a save requested on one frame is written before
// the next, so that the saving indicator and what waits for a save end on the same frame in every run, however
// fast the frames go.
void RoutePlayer::WaitForSaves() {
    if (!SaveManager::Exists()) return;
    const auto giveUp = std::chrono::steady_clock::now() + kSaveWait;
    // Looks again every millisecond and gives up after kSaveWait, so a save that does not finish
    // slows the route but cannot stop it for good.
    while (SaveManager::Get()->GetPendingJobs() > 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool RoutePlayer::Run() {
    while (Step()) {
    }
    // Step also returns false on a quit, so success asks for all three: no failure, each segment
    // passed and no quit requested.
    return !Failed() && m_next >= m_route.m_segments.size() && !qzApp::IsQuitRequested();
}
