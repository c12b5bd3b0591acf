/*
 * Builds a town character from the properties of its spawn point, then moves and animates it on
 * each update. The constructors hand over to Build, unless a subclass asks to put that off, and
 * Build works in a fixed order: appearance test, sprite, wandering, behaviour, talk component,
 * because the later parts are given the earlier ones. A character that must not exist is marked
 * dead for the environment to remove. From then on Update either slides the character away or lets
 * Wander choose between standing and walking, and it runs the time-out animation on a separate
 * clock.
 */
#include "towns/NPC.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media/PaletteManager.h"
#include "objects/OnScreenSfxComponent.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPCBehaviorBlastAway.h"
#include "towns/NPCBehaviorBuilder.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
// Pauses and walks are drawn in sixtieths of a second: a pause lasts about 2.3 to 2.8 seconds
// before m_pauseScale, a walk about 0.8 to 2.3.
constexpr int32_t kPauseMin = 138, kPauseMax = 168;
constexpr int32_t kWalkMin = 48, kWalkMax = 138;
// Share of the wander range beyond which a new walk that would lead further from the spawn point
// is turned round.
constexpr float kTurnBackShare = 0.75f;
constexpr const qzVec3 kWanderHalfExtents{1.0f, 1.0f, 1.0f};
constexpr int32_t kCinemaStageMode = 6;
constexpr int32_t kFlyByEndingState = 205;
constexpr uint32_t kRecruitedBit = 1u << 22, kIntroKestrinBit = 1u << 13, kHatClearedBit = 1u << 11;
// Bits 1 to 8 of uProgressFlags; the armorer needs just one of them set.
constexpr uint32_t kArmorerProgress = 0x1FE;

// A behaviour whose update does nothing: it marks the NPC for the code that looks for it.
class NPCBehaviorMarker : public qzComponent {
public:
    NPCBehaviorMarker(NPC* npc, NPCTalkComponent* talk) : m_npc(npc), m_talk(talk) {}
    void Update(float) override {}
    NPC* m_npc;
    NPCTalkComponent* m_talk;
};

const SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
}  // namespace

// Stays null until other code installs a builder; BuildBehavior then logs the behaviour and the
// character goes without it.
NPCBehaviorBuilder NPC::s_behaviorBuilder = nullptr;

// Each row holds the name used in the stage data, a flag handed to the builder, and the kind.
// Names may share a kind and differ by flag, as "toader" (0) and "marshBruteer" (1) do.
// kBehaviorCount must match the number of rows: a surplus entry would have a null name, which
// FindBehavior passes to strcmp.
const NPC::BehaviorRow NPC::kBehaviors[kBehaviorCount] = {
    {"killDigPile", 13, kBehavior_KillDigPile},        {"edgeFarmer", -1, kBehavior_EdgeFarmer},
    {"ballGame", -1, kBehavior_BallGame},           {"museumGuard", -1, kBehavior_MuseumGuard},
    {"museumGuardPlague", -1, kBehavior_HallOfChampions},  {"hearAll", -1, kBehavior_HearAll},
    {"recruitReward", -1, kBehavior_RecruitReward}, {"fancyPayOff", -1, kBehavior_FancyPayOff},
    {"piggyBack", -1, kBehavior_PiggyBack},          {"leerWhistle", -1, kBehavior_LeerWhistle},
    {"playInstrument", -1, kBehavior_PlayInstrument},     {"nuggeteer", -1, kBehavior_Nuggeteer},
    {"shopCook", -1, kBehavior_ShopCook},           {"pimple", -1, kBehavior_Pimple},
    {"versusGuard", -1, kBehavior_VersusGuard},  {"dumbrilExplorer", -1, kBehavior_DumbrilExplorer},
    {"shopMealTicket", -1, kBehavior_ShopMealTicket}, {"magicShop", -1, kBehavior_MagicShop},
    {"toader", 0, kBehavior_Toader},             {"marshBruteer", 1, kBehavior_Toader},
    {"entranceDialog", -1, kBehavior_EntranceDialog},     {"relicShop", -1, kBehavior_RelicShop},
    {"arcanistShop", -1, kBehavior_ArcanistShop},       {"missyShop", -1, kBehavior_MissyShop},
    {"weaponSmith", -1, kBehavior_WeaponSmith},        {"armorSmith", -1, kBehavior_Inert},
    {"croaker", 0, kBehavior_Croaker},            {"croaker2", 1, kBehavior_Croaker},
    {"grandmaMirror", -1, kBehavior_GrandmaMirror},      {"godmother", -1, kBehavior_Remove},
    {"hover", -1, kBehavior_Hover},              {"walkLeftAnim", -1, kBehavior_WalkLeftAnim},
    {"walkLeft", -1, kBehavior_WalkLeft},        {"walkLeftPlague", -1, kBehavior_WalkLeftPlague},
    {"walkRight", -1, kBehavior_WalkRight},      {"zubazCredits", 0, kBehavior_CreditsActor},
    {"boltCredits", 1, kBehavior_CreditsActor},        {"kestrinCredits", 2, kBehavior_CreditsActor},
    {"fishJump", -1, kBehavior_FishJump},           {"dancer", 0, kBehavior_Dancer},
    {"patron", -1, kBehavior_Patron},             {"dancerSPQ", -1, kBehavior_DancerPartner},
    {"dancerCredits", 1, kBehavior_Dancer},       {"MobileGearEnthusiast", -1, kBehavior_MobileGearEnthusiast},
    {"mona", -1, kBehavior_LabHub},               {"HedgeScientist", -1, kBehavior_HedgeScientist},
    {"armorerMinion", -1, kBehavior_ArmorerMinion},      {"fishBombShop", -1, kBehavior_FishBombShop},
    {"ScholarCatapult", -1, kBehavior_ScholarCatapult},    {"goatarmorer", -1, kBehavior_Inert},
    {"PercyScroll", -1, kBehavior_PercyScroll},        {"PlainsHelper", -1, kBehavior_PlainsHelper},
    {"towerMinion", -1, kBehavior_TowerMinion},        {"towerBoss", -1, kBehavior_TowerBoss},
    {"relicUpgrade", 1, kBehavior_RelicUpgrade}, {"armorerForm", 0, kBehavior_RelicUpgrade},
    {"imVorozer", -1, kBehavior_ImVorozer},          {"kissofdeath", -1, kBehavior_KissOfDeath},
    {"barBirder", -1, kBehavior_BarBirder},          {"kestrinCarry", -1, kBehavior_KestrinCarry},
    {"darkBarkeep", -1, kBehavior_DarkBarkeep},        {"lightOnFire", -1, kBehavior_LightOnFire},
};

// Names must match exactly, case included. The result points into the static table, so it stays
// valid and is not to be freed; null means an unknown name.
const NPC::BehaviorRow* NPC::FindBehavior(const char* name) {
    if (!name) return nullptr;
    for (const BehaviorRow& row : kBehaviors) {
        if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

// The scale is not used as a size: the base class gets kUnitScale, and Build reads just the sign
// of scale.x, as the facing.
NPC::NPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex,
         int32_t value0)
    : LevelObject("NPC", env, spawnPoint, position, kUnitScale, 0.0f, layerIndex), m_value0(value0) {
    Build(position, scale, nullptr);
}

// A bankPath given here takes precedence over the spawn point's animation property; null falls
// back to that property.
NPC::NPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0,
         const char* bankPath)
    : LevelObject("NPC", env, spawnPoint, position, kUnitScale, 0.0f, 0), m_value0(value0) {
    Build(position, scale, bankPath);
}

// With build false the object has neither look nor behaviour nor attached talk component until the
// subclass calls Build itself.
NPC::NPC(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
         int32_t layerIndex, bool build)
    : LevelObject(className, env, spawnPoint, position, kUnitScale, 0.0f, layerIndex), m_value0(0) {
    if (build) Build(position, scale, nullptr);
}

NPC::NPC(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
         int32_t layerIndex, const char* defaultBank)
    : LevelObject(className, env, spawnPoint, position, kUnitScale, 0.0f, layerIndex), m_value0(0) {
    const char* named = Property(kAnimProperty);
    // Null makes Build read the property itself, so a bank named in the stage data wins over the
    // class's default.
    const char* bank = named && *named ? nullptr : defaultBank;
    // A look missing from the data leaves the character unbuilt, not the game stopped.
    if (bank && !qzFileReader::IsInData(bank)) {
        qzLog("%s: the bank \"%s\" is not in the data; the character is not built\n", className, bank);
        bank = "";
    }
    Build(position, scale, bank);
}

// m_talk is a member, destroyed before the base class is. Detaching it first keeps the base from
// holding a pointer to a dead component.
NPC::~NPC() { RemoveComponent(&m_talk); }

// Dead for the environment to remove; unlike Kill the spawn point stays, so the character keeps reading its
// node while it is built and its point is built again when it comes back into view.
void NPC::MarkDead() { m_flags |= kEntityFlag_Dead; }

// The text is not copied: m_timeoutAnim and m_walkSequence keep such pointers, so the spawn
// point's properties must outlive their use.
const char* NPC::Property(const char* name) const { return m_spawnPoint ? m_spawnPoint->GetProperty(name) : nullptr; }

bool NPC::HasSequence(const char* name) const { return m_sprite && name && m_sprite->HasSequence(name); }

// A draw of 150 with a pause scale of 1 gives 2.5 seconds.
float NPC::PauseTime() const { return float(qzRandomRangeInt(kPauseMin, kPauseMax)) / 60.0f * m_pauseScale; }

void NPC::DrawIdleTimeout() { m_idleTimeout = m_timeoutRare ? qzRandomRange(25.0f, 35.0f) : qzRandomRange(5.0f, 10.0f); }

// stop matters when the answer is false: Build then returns at once, before any sprite exists.
// With stop false the character is still marked dead, but the rest of Build runs. A missing or
// unlisted value lets the character appear; "demoKing", which Build handles itself, passes this
// way.
bool NPC::Appears(bool& stop) const {
    stop = true;
    const char* value = Property("appearOn");
    if (!value) return true;
    const SaveSlotRecord& slot = Slot();
    const bool alchemist = slot.uPlayerType == PLAYERTYPE_PLAGUE;
    const int32_t state = qzWorldManager::s_currentState;
    auto is = [value](const char* name) { return std::strcmp(value, name) == 0; };
    if (is("museumClear")) {
        // For this player type the session's museum value replaces the ghost hunt: 3 or more
        // counts as clear, and "museumHauntedNoBigGhost" takes the other side, 2 or less.
        return alchemist ? SessionManager::Get()->m_museumValue >= 3 : slot.GhostHuntComplete();
    }
    if (is("museumHaunted")) return !slot.GhostHuntComplete();
    if (is("plagueVillageCredits")) return state == kFlyByEndingState;
    if (is("plagueVillageNotCredits")) return state != kFlyByEndingState;
    if (is("museumHauntedNoBigGhost")) {
        return alchemist ? SessionManager::Get()->m_museumValue <= 2 : !slot.AllGhostsFound();
    }
    if (is("noDumbril")) return state == GAMESTATE_DUMBRIL_KING && !PlayerUtil::HasRelic11Or12();
    if (is("cinema")) {
        const tqWorld* world = tqWorld::TryGet();
        return world && world->GetMode() == kCinemaStageMode;
    }
    if (is("gamePlus")) return slot.uGameCompleteCount > 0;
    if (is("hatCleared")) return (slot.uMapEncounterFlags & kHatClearedBit) != 0 && !alchemist;
    if (is("cameoPlatform")) return false;
    // The conditions from here on no longer cut Build short when they fail.
    stop = false;
    if (is("recruited")) return (slot.uDialogueFlags & kRecruitedBit) != 0;
    // A completed game satisfies this condition and the next on its own, whatever the current
    // run's flags say.
    if (is("introKestrin")) return slot.uGameCompleteCount > 0 || (slot.uDialogueFlags & kIntroKestrinBit) != 0;
    if (is("armorer")) return slot.uGameCompleteCount > 0 || (slot.uProgressFlags & kArmorerProgress) != 0;
    return true;
}

// Meant to run once per character, since each call would add its components again. Of facing only
// the sign of x counts. A null bankPath means that the spawn point names the bank.
void NPC::Build(const qzVec3& position, const qzVec3& facing, const char* bankPath) {
    // Step 1.
    m_objectType = OBJECTTYPE_NPC;
    if (m_spawnPoint && m_spawnPoint->m_record.m_kind == 3) m_cullMode = 0;
    m_alwaysMove = m_spawnPoint ? 0 : 1;
    SetPosition(position);

    // Step 2.
    if (m_spawnPoint) {
        bool stop = false;
        const char* appearOn = Property("appearOn");
        if (appearOn && std::strcmp(appearOn, "demoKing") == 0) m_demoMode = 1;
        if (!Appears(stop)) {
            // Being dead does not end Build by itself: without stop, the sprite, behaviour and
            // talk component are still made.
            MarkDead();
            if (stop) return;
        }
        // Step 3.
        if (Present("FACING")) m_talk.m_faceOnTalk = 0;
        if (Present("timeoutRare")) m_timeoutRare = 1;
    }

    // Step 4.
    const char* bank = bankPath ? bankPath : Property(kAnimProperty);
    if (bank && !*bank) bank = nullptr;

    // Steps 5 and 6.
    if (bank) BuildLook(bank);

    if (m_spawnPoint) {
        // Step 7: wandering.
        const char* range = Property("wanderRangeX");
        // The data gives the range in tiles; from here on it is in world units, so a value of 3
        // becomes 3 * kTileWidth to either side of the spawn point.
        m_wanderRange = range ? float(std::atof(range)) * kTileWidth : 0.0f;
        if (m_wanderRange > 0.0f) {
            m_cullMode = 2;
            m_wanderTimer = PauseTime();
            tqEnv* env = static_cast<tqEnv*>(GetEnv());
            if (env && env->m_physicsWorld) {
                m_wanderBody = qzPhysicsUtils::CreateDynamicBox(env->m_physicsWorld, kWanderHalfExtents, position, this);
                m_wanderBody->SetFilter(0, kWanderFilterMask);
                // An entity that already has a physics component keeps it as m_physics, and the
                // wander box joins as a further component.
                if (!m_physics) AttachPhysics(m_wanderBody);
                else AddComponent(m_wanderBody, true);
            }
            // The box is centred on the entity, so the sprite is shifted by the half height, 1
            // unit, to line up with the box's edge and not its middle.
            if (m_sprite) m_sprite->m_localOffset.y = -kWanderHalfExtents.y;
        }
        // Step 8.
        const char* speed = Property("wanderSpeed");
        m_wanderSpeed = speed ? float(std::atof(speed)) : 0.0f;
        // A missing, zero, negative or non-numeric speed ends up as 1, since atof returns 0 for
        // text it can't read.
        if (!(m_wanderSpeed > 0.0f)) m_wanderSpeed = 1.0f;
        if (m_spawnPoint->GetPropertyBool("wanderAlwaysMove")) {
            // This character walks on even during a talk, so the heroes turn to it instead. The
            // zero timer makes the first Wander start a walk without an opening pause.
            m_alwaysMove = 1;
            m_wanderTimer = 0.0f;
            m_talk.m_playersTurnInstead = 1;
        }
        if (m_spawnPoint->GetPropertyBool("wanderAlwaysMoveNT")) {
            // Unlike wanderAlwaysMove, this skips the pauses between walks but still lets a talk
            // stop the character.
            m_alwaysMoveNoTalk = 1;
            m_wanderTimer = 0.0f;
        }
        // Steps 9 and 10.
        if (const char* behavior = Property("behavior")) {
            BuildBehavior(behavior, position);
            // Being dead is not enough to leave here, because a character that failed its
            // appearance test may be dead already and still has to be built to the end. Only the
            // removing behaviour returns early.
            if (qzEntity::IsDead() && FindBehavior(behavior) && FindBehavior(behavior)->kind == kBehavior_Remove) {
                return;
            }
        }
        if (const char* hit = Property("behaviorHit")) {
            const bool talkFirst = std::strcmp(hit, "blastAwayTalk") == 0;
            if (talkFirst || std::strcmp(hit, "blastAway") == 0) {
                AddComponent(new NPCBehaviorBlastAway(this, &m_talk, GetEnv(), m_sprite, m_spawnPoint, talkFirst), true);
            }
        }
        // Step 11.
        m_timeoutAnim = Property("timeoutAnim");
        if (m_timeoutAnim && Present("timeoutOnIdle")) m_timeoutOnIdle = 1;
    }
    // Only a character with a time-out animation reads the time-out: one without draws nothing, so that placing
    // a townsperson leaves the stage's other random draws as they were.
    if (m_timeoutAnim) DrawIdleTimeout();

    // Step 12.
    if (m_sprite) AddComponent(new OnScreenSfxComponent(this, m_sprite), true);
    // Runs after the behaviour was built, so a negative x overrides the direction SetWalkAnims
    // chose, while any other value leaves that direction alone.
    if (facing.x < 0.0f) FaceLeft();
    if (!bank) MarkDead();
    // Has to follow BuildLook, because the talk component is handed the sprite; without a bank
    // that pointer may be null.
    m_talk.Setup(m_sprite, this, this);
    AddComponent(&m_talk, false);

    // Step 13.
    if (m_demoMode) {
        // The demo character is fully built but starts unseen and unable to talk.
        m_talk.m_enabled = false;
        if (m_sprite) m_sprite->SetVisible(false);
    }
}

// The bank must not be null. The palette, start sequence and play rate come from the spawn point,
// so a character without one gets a sprite with no palette that plays nothing yet.
void NPC::BuildLook(const char* bank) {
    qzTexture* palette = nullptr;
    const char* sequence = nullptr;
    if (m_spawnPoint) {
        const bool palettes = PaletteManager::Exists();
        if (const char* path = Property("paletteResource")) palette = palettes ? PaletteManager::Get()->GetPaletteByPath(path) : nullptr;
        sequence = Property(kSequenceProperty);
        if (const char* rate = Property("animPlayrate")) m_animPlayRate = float(std::atof(rate));
    }
    m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_sprite->SetAnb(BodySwap::RemapAnimBankPathByName(bank), palette);
    // The sprite follows the entity's position and scale, so SetPosition is enough to move both.
    m_sprite->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_sprite->m_localOffset.z = Present("zPosBack") ? kBackDepth : kSpriteDepth;
    AddComponent(m_sprite, true);
    if (Present("visible")) m_sprite->SetVisible(false);
    if (sequence) m_sprite->Play(sequence, -1, m_animPlayRate);
}

// An unknown name is ignored without a message. The simple walkers are set up right here through
// SetWalkAnims, and kinds without a case of their own go to the installed builder.
void NPC::BuildBehavior(const char* name, const qzVec3& position) {
    const BehaviorRow* row = FindBehavior(name);
    if (!row) return;
    switch (row->kind) {
    case kBehavior_Inert: AddComponent(new NPCBehaviorMarker(this, &m_talk), true); break;
    case kBehavior_Remove: MarkDead(); break;
    case kBehavior_WalkLeftAnim: {
        if (const char* walk = Property(kSequenceProperty)) m_walkSequence = walk;
        m_idleSequence = "idle";
        const char* speed = Property("walkSpeed");
        const float s = speed ? float(std::atof(speed)) : 0.0f;
        // A walkSpeed that is missing, zero or unreadable becomes 1; a straight walker with a
        // factor of 0 would stay on the spot.
        SetWalkAnims(qzVec3(-1.0f, 0.0f, 0.0f), s != 0.0f ? s : 1.0f);
        break;
    }
    case kBehavior_WalkLeft: SetWalkAnims(qzVec3(-1.0f, 0.0f, 0.0f), 1.5f); break;
    case kBehavior_WalkLeftPlague:
        m_idleSequence = "idle";
        m_walkSequence = "walkBag";
        SetWalkAnims(qzVec3(-1.0f, 0.0f, 0.0f), 2.0f);
        break;
    case kBehavior_WalkRight: SetWalkAnims(qzVec3(1.0f, 0.0f, 0.0f), 0.2f); break;
    case kBehavior_Later: break;
    default: {
        // The row's flag travels along, so one builder branch can tell apart the names that share
        // a kind.
        const NPCBehaviorSite site{this, &m_talk, m_sprite, m_spawnPoint, static_cast<tqEnv*>(GetEnv()), position,
                                   row->flag};
        if (!s_behaviorBuilder || !s_behaviorBuilder(row->kind, site)) {
            qzLog("NPC: no builder for the behaviour \"%s\"\n", name);
        }
        break;
    }
    }
}

// Turns the character into a straight walker that can't be talked to. The speed is a factor on top
// of wanderSpeed: with wanderSpeed 1 and a factor of 1.5 it covers 1.5 * kWalkOffFactor units a
// second. Only the sign of direction.x is used, and the walk sequence itself is started by Wander.
void NPC::SetWalkAnims(const qzVec3& direction, float speed) {
    m_walkSpeedScale = speed;
    m_straightWalker = 1;
    m_talk.m_interactionDisabled = 1;
    m_cullMode = 3;
    if (direction.x < 0.0f) FaceLeft();
    else FaceRight();
}

void NPC::StopAndIdle() {
    m_wanderTimer = PauseTime();
    // An idle sequence that is already running is left alone, so repeated calls don't restart it.
    if (m_sprite && m_idleSequence && !m_sprite->IsSequence(m_idleSequence)) m_sprite->Play(m_idleSequence, -1, 1.0f, true);
}

void NPC::OnTalkEvent(int32_t event) {
    if (event == NPCTalkComponent::kEvent_Celebrate) Signal(kSignal_Celebrate);
}

// Hiding the sprite also halts the idle clock in Update, which counts visible time only.
void NPC::SetVisible(bool visible) {
    m_visible = visible;
    if (m_sprite) m_sprite->SetVisible(visible);
}

bool NPC::IsNamed(const char* name) const {
    const char* own = Property(kNameProperty);
    return own && name && std::strcmp(own, name) == 0;
}

void NPC::Signal(int32_t kind) {
    // HasSequence is false without a sprite, which is what allows the unchecked m_sprite below.
    if (kind != kSignal_Celebrate || !HasSequence("celebrate")) return;
    m_sprite->Play("celebrate", -1, 1.0f);
}

// A direction of 0 counts as right. Update tests the resulting speed against 0, so once it is set
// the character slides on each update and Wander no longer runs; a speed of 0 leaves it wandering.
// Direction -1 with speed 2 gives -2 * kWalkOffFactor units a second.
void NPC::WalkOff(float dirX, float, float, float speed) {
    const float direction = dirX < 0.0f ? -1.0f : 1.0f;
    m_walkOffSpeed = direction * kWalkOffFactor * speed;
    m_cullMode = 0;
    if (direction < 0.0f) FaceLeft();
    else FaceRight();
    if (m_sprite && m_walkSequence) m_sprite->Play(m_walkSequence, -1, 1.0f);
}

// Moves the character by at most one step per update. A straight walker just goes ahead; the
// others alternate between pause and walk, with m_walking telling which one m_wanderTimer is
// counting. While the character is frozen or a post-talk animation plays, the timer stands still
// too.
void NPC::Wander(float dt) {
    // Step 1.
    if (m_talk.m_postAnimPlaying || m_frozen) return;
    const float step = m_wanderSpeed * kWalkOffFactor * m_walkSpeedScale * dt;
    // Step 2.
    if (m_straightWalker) {
        // Checking the current sequence keeps the walk from starting over on every update. A
        // straight walker returns before the range, timer, wall and talk checks, so none of them
        // stops it.
        if (HasSequence(m_walkSequence) && !m_sprite->IsSequence(m_walkSequence)) m_sprite->Play(m_walkSequence, -1, 1.0f);
        m_walking = 1;
        SetPosition(GetPosition() + qzVec3(IsFacingLeft() ? -step : step, 0.0f, 0.0f));
        return;
    }
    // Step 3.
    if ((m_talk.m_talking && !m_alwaysMove) || m_wanderRange == 0.0f) {
        // The walk is ended once, on the first update of a talk, and a fresh pause is drawn, so
        // the character doesn't set off the moment the talk ends.
        if (m_walking && HasSequence(m_idleSequence)) {
            m_sprite->Play(m_idleSequence, -1, 1.0f);
            m_walking = 0;
            m_wanderTimer = PauseTime();
        }
        return;
    }
    // Step 4.
    m_wanderTimer -= dt;
    // Step 5.
    if (m_wanderBody && m_wanderBody->IsTouchingX(IsFacingLeft() ? -1.0f : 1.0f)) {
        // Turning at a wall uses up this update's step; the timer runs on, so a walk continues the
        // other way for the time it has left.
        FlipFacing();
        return;
    }
    const float spawnX = m_spawnPoint ? m_spawnPoint->GetSpawnPosition().x : GetPosition().x;
    const float x = GetPosition().x;
    // True when going on would lead further from the spawn point: with spawn x 10 and x 14, facing
    // right is away and facing left is not. Exactly on the spawn point it is false both ways.
    const bool facingAway = IsFacingLeft() ? spawnX > x : spawnX < x;
    // Step 6.
    if (m_wanderTimer <= 0.0f) {
        // A character set to keep moving skips the pause: when its time runs out it draws another
        // walk in the branch below.
        if (m_walking && !m_alwaysMove && !m_alwaysMoveNoTalk) {
            m_wanderTimer = PauseTime();
            if (m_sprite && m_idleSequence) m_sprite->Play(m_idleSequence, -1, 1.0f);
            m_walking = 0;
        } else {
            m_wanderTimer = float(qzRandomRangeInt(kWalkMin, kWalkMax)) / 60.0f;
            if (m_sprite && m_walkSequence) m_sprite->Play(m_walkSequence, -1, 1.0f);
            m_walking = 1;
            // With a range of 8, a walk that begins 6 or more units out and faces away is turned
            // towards home.
            if (m_spawnPoint && facingAway && std::fabs(x - spawnX) >= kTurnBackShare * m_wanderRange) FlipFacing();
        }
        return;
    }
    // Step 7.
    if (!m_walking) return;
    // Past the range the timer is emptied, not the facing changed: this step is still taken, then
    // the next update ends the walk. The walk after that turns back at its start, as the full
    // range exceeds the three-quarter mark.
    if (m_spawnPoint && facingAway && std::fabs(x - spawnX) >= m_wanderRange) m_wanderTimer = 0.0f;
    const qzVec3 move = FacingVector(step, 0.0f);
    SetPosition(GetPosition() + move);
}

// Movement comes first, either the walk-off or Wander, then the time-out animation, which may
// replace the sequence that Wander has just started.
void NPC::Update(float dt) {
    if (m_walkOffSpeed != 0.0f) SetPosition(GetPosition() + qzVec3(m_walkOffSpeed * dt, 0.0f, 0.0f));
    else Wander(dt);
    // Step 2.
    if (m_sprite && m_sprite->m_visible) m_idleTime += dt;
    // Steps 3 and 4: the time-out animation.
    if (!m_timeoutPlaying) {
        // m_idleTime also grows while the character walks or talks; it measures visible time since
        // the last time-out animation, not time spent standing.
        if (m_timeoutAnim && m_idleTime > m_idleTimeout) {
            m_timeoutPlaying = 1;
            if (m_timeoutOnIdle) {
                if (m_sprite && m_sprite->IsSequence("idle")) m_sprite->Play(m_timeoutAnim, 1, 1.0f, true);
                else m_idleTime = 0.0f;
            } else if (m_sprite) {
                m_sprite->Play(m_timeoutAnim, 1, 1.0f, true);
            }
        }
    } else if (m_timeoutAnim && m_sprite && m_sprite->GetLoopsLeft() == 0) {
        // The time-out animation was played for one loop and none is left: the clock restarts and
        // a new wait is drawn, so the intervals vary.
        m_idleTime = 0.0f;
        m_timeoutPlaying = 0;
        DrawIdleTimeout();
        m_sprite->Play("idle", -1, 1.0f);
    }
    // Runs last, so the base class's update works with the position reached in this update.
    LevelObject::Update(dt);
}
