/*
 * Runs a timed minigame as a small state machine polled from Update. ResultTalk starts a game when
 * a finished dialogue has its trigger set; StartGame draws up the whole drop schedule,
 * DropNextBall works through it, and EndGame runs once the schedule is spent and no ball is live.
 * EndGame saves the best score at once, but the flags and the scroll wait behind m_resultPending
 * until the result line has been spoken. The score itself lives in the static
 * MinigameScore::s_current, so only one game can use it at a time.
 */
#include "towns/NPCBehaviorBallGame.h"

#include <algorithm>
#include <cstdlib>

#include "hud/MinigameScore.h"
#include "media/DialogueManager.h"
#include "objects/BallToy.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "towns/SongScroll.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzNotificationQueue.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace {
constexpr const char* kRetryLine = "NPC_clergy_retry";
constexpr float kBallDropBelowTop = 4.8f, kBallRightMargin = 8.8f, kColumnWidth = 3.2f;
constexpr float kRowDrops[] = {0.0f, 1.6f, 6.4f};
constexpr float kWallOffsetX = -3.0f, kWallThickness = 3.2f;
const qzVec3 kScrollLift(0.0f, 4.8f, 0.0f);

SaveSlotRecord* BallGameSlot() { return SaveManager::Exists() ? &SaveManager::Get()->GetActiveRecord() : nullptr; }

struct BallGamePhase {
    int32_t length;
    float firstDelay;  // the pause before the phase's first ball (phase 0's is the start timer)
};
// The lengths must add up to kBallCount (4+4+8+8+4+4+8+8 = 48), because BuildPattern fills its
// array by them without a bounds check.
constexpr BallGamePhase kBallGamePhases[] = {{4, 0.0f}, {4, 2.8f}, {8, 2.8f}, {8, 2.8f},
                                             {4, 1.3f}, {4, 1.3f}, {8, 2.6f}, {8, 2.6f}};
}  // namespace

uint32_t NPCBehaviorBallGame::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorBallGame::NPCBehaviorBallGame(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzSpawnPoint* spawnPoint,
                                         qzAnimComponent* anim, const qzVec3& home)
    : m_npc(npc), m_talk(talk), m_env(env), m_spawnPoint(spawnPoint), m_anim(anim), m_home(home) {
    m_hiddenLayer = StageLayer::Find(env, "PF_GAME_HIDDEN", spawnPoint);
    const SaveSlotRecord* slot = BallGameSlot();
    if (slot && slot->rStats[kBestScoreStat] > 0 && m_talk) m_talk->SetOverrideKey(kRetryLine, 1);
}

// The record is static and outlives the NPC, so it is reset here; a game cut short would otherwise
// leave its running and HUD flags set.
NPCBehaviorBallGame::~NPCBehaviorBallGame() { MinigameScore::s_current = MinigameScore(); }

void NPCBehaviorBallGame::BuildPattern(Drop (&pattern)[kBallCount]) {
    bool side = (qzRandomInt() & 1) != 0;
    int32_t i = 0;
    for (int32_t phase = 0; phase < 8; ++phase) {
        // Only the first side is random; after that the phases alternate between the two halves or
        // sweep directions.
        side = !side;
        const int32_t length = kBallGamePhases[phase].length;
        for (int32_t n = length; n > 0; --n, ++i) {
            Drop& drop = pattern[i];
            // The sweeping phases 2, 6 and 7 start at balls 8, 32 and 40, all multiples of 8, so
            // each sweep visits all eight columns once: 0 to 7, or 7 to 0 when side is set.
            const int32_t sweep = side ? 7 - i % 8 : i % 8;
            switch (phase) {
            case 0:
            case 1:
            case 4:
            case 5:
                drop.column = uint8_t(side ? 4 + qzRandomInt() % 4 : qzRandomInt() % 5);
                // These phases start at multiples of four, so i % 4 == 2 is the third ball of
                // each, which always drops from the lowest row.
                drop.row = uint8_t(i % 4 == 2 ? 2 : qzRandomInt() % 5 > 2 ? 1 : 0);
                drop.delay = phase < 2 ? 1.8f : 0.75f;
                break;
            case 2:
                drop.column = uint8_t(sweep);
                drop.row = uint8_t(qzRandomInt() % 5 > 2 ? 1 : 0);
                drop.delay = 1.0f;
                break;
            case 3:
                // n counts down from 8, so the columns alternate 2, 5, 2, 5, and the third and
                // sixth balls (n = 6 and 3) take the lowest row.
                drop.column = uint8_t(n % 2 ? 5 : 2);
                drop.row = uint8_t(n % 3 == 0 ? 2 : qzRandomInt() % 2 == 0 ? 1 : 0);
                drop.delay = n == length ? 1.4f : 0.75f;
                break;
            default:
                drop.column = uint8_t(sweep);
                drop.row = uint8_t(n % 2 ? 1 : 0);
                // Gives two quick bursts of four: the fifth ball (n = 4) waits 0.9333 s and the
                // others follow 0.0833 s apart.
                drop.delay = n % 4 == 0 ? 0.9333f : 0.0833f;
                break;
            }
            // Must come after the switch, as it replaces the delay set there for a phase's opening
            // ball.
            if (phase > 0 && n == length) drop.delay = kBallGamePhases[phase].firstDelay;
        }
    }
}

// The fraction is dropped: 75 points pay 187 (from 187.5), 150 pay 300, and from 350 points on the
// cap of 600 holds.
uint16_t NPCBehaviorBallGame::RewardFor(uint32_t score) {
    if (score < kWinScore) return 0;
    // Capped before narrowing: a large score would wrap round to a small sum.
    return uint16_t(std::min(1.5 * double(score) + 75.0, double(kMaxReward)));
}

// Not a pure test: it also drops m_keepPlayer2Out when there is no active second player. The zone
// is the strip within kPlayer2Zone of the view's right edge.
bool NPCBehaviorBallGame::IsPlayer2InZone() {
    Player* second = PlayerUtil::GetPlayerCount() > 1 ? PlayerUtil::GetPlayer(1) : nullptr;
    if (!second || !second->IsActive()) {
        m_keepPlayer2Out = 0;
        return false;
    }
    if (!m_env || !m_env->m_camera) return false;
    const qzBox view = m_env->m_camera->GetViewRect();
    return second->GetPosition().x > view.m_centre.x + view.m_halfExtents.x - kPlayer2Zone;
}

void NPCBehaviorBallGame::Play(const char* name, bool restartUnlessPlaying) {
    if (!m_anim || m_anim->IsSequence(name)) return;
    // The count of 1 lets the sequence run out, which Update waits for before it returns to idle.
    m_anim->Play(name, 1, 1.0f, restartUnlessPlaying);
}

void NPCBehaviorBallGame::StartGame() {
    // Decided once per game: a second player who walks in later, or comes back after being
    // released, is left alone.
    m_keepPlayer2Out = IsPlayer2InZone() ? 1 : 0;
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayMusic(kMusic);
    }
    SaveSlotRecord* slot = BallGameSlot();
    if (slot) ++slot->rStats[kGamesPlayedStat];
    MinigameScore& store = MinigameScore::s_current;
    store.m_score = 0;
    m_ballTimer = kFirstBallDelay;
    m_ballIndex = 0;
    if (m_talk) m_talk->m_interactionDisabled = 1;
    // Once either flag is saved the target shown is 150 instead of 75; EndGame still judges the
    // score against both limits.
    store.m_target = slot && (slot->uDialogueFlags & (kRetriedBit | kWonBit)) ? kBigWinScore : kWinScore;
    store.m_running = store.m_showOnHud = 1;
    if (m_env) {
        m_env->SetScreenEdgeWalls(kWallOffsetX, 0.0f, 0.0f, kWallThickness, kRightWall, 0);
        m_wallUp = 1;
    }
    // ResultTalk starts a game whenever it finds a trigger, so a leftover one could start another
    // after the result talk.
    DialogueManager::Get().ClearTrigger();
    m_running = 1;
    BuildPattern(m_pattern);
}

void NPCBehaviorBallGame::EndGame() {
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayLevelMusic();
    }
    m_liveBalls = 0;
    m_running = 0;
    // Player 2 still walked out of the drop zone (held against a wall, say) has his pad back.
    ReleasePlayer2();
    Play("write", true);
    // Update holds the result talk back until the "write" sequence has run out.
    m_resultPending = 1;
    MinigameScore& store = MinigameScore::s_current;
    store.m_running = 0;
    m_resultBits = 0;
    const uint32_t score = store.m_score;
    SaveSlotRecord* slot = BallGameSlot();
    if (slot) slot->rStats[kBestScoreStat] = std::max(slot->rStats[kBestScoreStat], score);
    const char* line = "NPC_clergy_lose";
    // A score of 150 or more earns both bits, 75 to 149 only kWonBit, and less earns none. The
    // bits stay in m_resultBits until ResultTalk saves them.
    if (score >= kBigWinScore) {
        m_resultBits = kRetriedBit | kWonBit;
        line = "NPC_clergy_win_repeat";
    } else if (score >= kWinScore) {
        m_resultBits = kWonBit;
        line = slot && (slot->uDialogueFlags & kRetriedBit) ? "NPC_clergy_win_01_repeat" : "NPC_clergy_win";
    }
    if (m_talk) {
        m_talk->SetOverrideKey(line, 1);
        m_talk->m_moneyReward = RewardFor(score);
    }
}

// Lowers the layer during a game, taking 4.8 / 15 = 0.32 s, and raises it afterwards only once the
// NPC is back in "idle", so "write" finishes first.
void NPCBehaviorBallGame::MoveLayer(float dt) {
    const float step = kLayerSpeed * dt;
    if (m_running) {
        m_layerOffset.y = std::max(m_layerOffset.y - step, kLayerDrop);
    } else if (m_anim && m_anim->IsSequence("idle") && m_layerOffset.y < 0.0f) {
        m_layerOffset.y = std::min(m_layerOffset.y + step, 0.0f);
    } else {
        return;
    }
    qzLayerManager* layers = m_env ? m_env->GetLayerManager() : nullptr;
    if (layers && layers->m_setup && m_hiddenLayer >= 0) layers->SetLayerPosition(m_hiddenLayer, m_layerOffset);
    // The wall goes only when the layer is fully back up. The offset is tracked even if the layer
    // was not found, so the wall still comes down.
    if (!m_running && m_layerOffset.y >= 0.0f && m_wallUp && m_env) {
        m_env->ClearScreenEdgeWalls(kRightWall);
        m_wallUp = 0;
    }
}

void NPCBehaviorBallGame::KeepPlayer2Out() {
    if (!m_running || !m_keepPlayer2Out || PlayerUtil::GetPlayerCount() < 2) return;
    Player* second = PlayerUtil::GetPlayer(1);
    if (!second) return;
    if (IsPlayer2InZone()) {
        second->SetInputEnabled(false);
        second->m_forcedInput[Player::kForcedLeft] = 1;
    } else {
        ReleasePlayer2();
    }
}

void NPCBehaviorBallGame::ReleasePlayer2() {
    if (!m_keepPlayer2Out) return;
    m_keepPlayer2Out = 0;
    Player* second = PlayerUtil::GetPlayerCount() > 1 ? PlayerUtil::GetPlayer(1) : nullptr;
    if (!second) return;
    second->ClearForcedInput();
    second->SetInputEnabled(true);
}

void NPCBehaviorBallGame::DropNextBall() {
    Play("snap", false);
    qzVec3 right = m_home, half;
    if (m_env && m_env->m_camera) {
        const qzBox view = m_env->m_camera->GetViewRect();
        right = view.m_centre;
        half = view.m_halfExtents;
    }
    const Drop& drop = m_pattern[m_ballIndex];
    // Measured from the view's top right corner: column 2, row 1 lies 8.8 + 2 x 3.2 = 15.2 to the
    // left and 4.8 + 1.6 = 6.4 down.
    const qzVec3 at(right.x + half.x - kBallRightMargin - float(drop.column) * kColumnWidth,
                    right.y + half.y - kBallDropBelowTop - kRowDrops[std::min<uint8_t>(drop.row, 2)], right.z);
    // Picks balls 6, 12, 18 and so on up to 42, seven in a game.
    const bool special = m_ballIndex > 5 && m_ballIndex % 6 == 0;
    if (m_env) DropBall(m_env, at, special);
    ++m_ballIndex;
    // The delay read is that of the ball now next in line, since the index has already moved on.
    m_ballTimer = m_ballIndex < kBallCount ? m_pattern[m_ballIndex].delay : kAfterLastBall;
}

void NPCBehaviorBallGame::GiveScroll() {
    const char* song = m_spawnPoint ? m_spawnPoint->GetProperty("SONG") : nullptr;
    const SaveSlotRecord* slot = BallGameSlot();
    if (!slot || m_scrollGiven || !m_env || !m_npc) return;
    // A missing "SONG" property counts as song 0. The save check stops a second scroll on later
    // visits, m_scrollGiven a second one from this NPC.
    if (SongScroll::HasScroll(*slot, song ? std::atoi(song) : 0)) return;
    auto* scroll = new ItemPickup(m_env, m_spawnPoint, m_npc->GetPosition() + kScrollLift, kScrollItem);
    scroll->m_objectType = OBJECTTYPE_PICKUP;
    scroll->Poof();
    qzEntity::AddChild(m_npc, scroll);
    m_scrollGiven = 1;
}

void NPCBehaviorBallGame::ResultTalk() {
    DialogueManager& dialogue = DialogueManager::Get();
    if (!m_talk || !m_talk->m_talking || !dialogue.IsFinished() || m_running) return;
    if (!m_resultPending) {
        if (dialogue.GetTrigger()) StartGame();
        return;
    }
    if (SaveSlotRecord* slot = BallGameSlot()) {
        slot->uDialogueFlags |= m_resultBits;
        // Tests the saved flags, not just this result, so an earlier winner who still lacks the
        // scroll gets it even after a losing game.
        if (slot->uDialogueFlags & kWonBit) {
            if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievement, 0.0f);
            GiveScroll();
        }
    }
    m_resultPending = 0;
    m_talk->SetOverrideKey(kRetryLine, 1);
}

void NPCBehaviorBallGame::Update(float dt) {
    MoveLayer(dt);
    KeepPlayer2Out();
    // A one-shot sequence has run out. If that was "write", the NPC can be talked to again and
    // opens the result talk itself.
    if (m_anim && m_anim->GetLoopsLeft() == 0) {
        if (m_resultPending && m_talk) {
            m_talk->m_interactionDisabled = 0;
            m_talk->m_startNow = 1;
        }
        if (!m_anim->IsSequence("idle")) m_anim->Play("idle", -1, 1.0f);
    }
    if (m_running) {
        m_ballTimer -= dt;
        if (m_ballTimer <= 0.0f) {
            if (m_ballIndex >= kBallCount) {
                // With the schedule spent, the timer stays at or below zero and this is checked
                // every frame until the last live ball is gone.
                if (m_liveBalls == 0) EndGame();
            } else {
                DropNextBall();
            }
        }
    }
    ResultTalk();
}
