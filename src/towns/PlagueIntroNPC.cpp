/*
 * Plays a short scripted scene in which two minions talk, throw bombs and leap away, then hands
 * over to the stage caption. The state machine decides who acts, calling back into OnStateEnter
 * and OnStateUpdate, while RunMinionScript moves one minion through its numbered steps. Each
 * minion keeps its own step, timer and vertical speed, so the two can run in turn or together. The
 * environment's intro hold is set when the scene is built and released in the done state.
 */
#include "towns/PlagueIntroNPC.h"

#include "cinema/CinemaDialogue.h"
#include "combat/Explosion.h"
#include "heroes/PlagueBomb.h"
#include "hud/CaptionText.h"
#include "media/DialogueManager.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzInput.h"
#include "qzWorldManager.h"

namespace {
constexpr float kWaitTime = 2.25f, kStartWindow = 0.5f;
constexpr int32_t kSoundThrow = 302, kSoundJump = 304, kSoundBlast = 200;
constexpr int32_t kFlashEffect = 8, kPaletteColours = 4;

void SetPauseAllowed(bool allowed) {
    if (tqWorld* world = tqWorld::TryGet()) world->m_bPauseAllowed = allowed;
}

void Play(NPC* npc, const char* sequence, int32_t loops = -1) {
    if (npc->m_sprite) npc->m_sprite->Play(sequence, loops, 1.0f, false);
}
}  // namespace

PlagueIntroNPC::PlagueIntroNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("PlagueIntroNPC", env, spawnPoint, position), m_stateMachine(this) {
    // Back from the death tally, or past the first story stage: the show has been seen.
    const bool seen = qzWorldManager::s_previousState == GAMESTATE_MENU_DEATHTALLY ||
                      (SaveManager::Get()->GetActiveRecord().uProgressFlags & 1u) != 0;
    // The minions stay null in this case. The dead flag makes Update return before any state could
    // touch them, and no intro hold is set.
    if (seen || !env) {
        m_flags |= kEntityFlag_Dead;
        return;
    }
    m_stateMachine.RequestState(kState_Wait);
    m_cullMode = 2;
    m_minions[0].npc = MakeMinion(position + qzVec3(1.6f, 0.0f, 0.0f), m_layerIndex);
    m_minions[1].npc = MakeMinion(position + qzVec3(6.4f, 0.0f, 0.0f), m_layerIndex);
    // Starts the second minion on another frame, so the two idle loops don't move in step.
    if (qzAnimComponent* sprite = m_minions[1].npc->m_sprite) sprite->SetFrame(1);
    m_minions[1].npc->FaceLeft();
    for (Minion& minion : m_minions) {
        // Without a sprite the palette component stays null, which the script checks before each
        // flash.
        if (!minion.npc->m_sprite) continue;
        minion.palette = new PaletteAnimComponent(minion.npc->m_sprite, kPalette, kPaletteColours, kPalette);
        AddComponent(minion.palette, true);
    }
    env->m_introHold = 1;
    AddComponent(&m_sound, false);
}

PlagueIntroNPC::~PlagueIntroNPC() {
    m_sound.StopAll();
    RemoveComponent(&m_sound);
}

NPC* PlagueIntroNPC::MakeMinion(const qzVec3& at, int32_t creationWord) {
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    NPC* npc = new NPC(env, nullptr, at, kUnitScale, creationWord, kBank);
    npc->m_objectType = OBJECTTYPE_NPC_PASSERBY;
    if (npc->m_sprite) {
        npc->m_sprite->Play("idle", -1, 1.0f, true);
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            npc->m_sprite->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
        }
    }
    npc->m_cullMode = 0;
    // The minions are children of the root, not of this scene, so they don't go away with it; the
    // done state has to mark them dead.
    qzEntity::AddChild(env->GetRootEntity(), npc);
    return npc;
}

bool PlagueIntroNPC::StartPressed() const {
    qzInput* input = qzInput::GetIfExists();
    const qzController* pad = input ? input->GetPlayerController(0) : nullptr;
    const int32_t action = pad ? pad->GetActionIndex("start") : -1;
    // Reads the current value, not a fresh press, so a button already held when the window opens
    // counts too.
    return action >= 0 && pad->GetActionValue(action) != 0.0f;
}

void PlagueIntroNPC::Update(float dt) {
    if (IsDead()) return;
    // Must be stored before the state machine runs: RunMinionScript is reached through
    // OnStateUpdate, which is given no time step.
    m_dt = dt;
    m_stateMachine.Update(dt);
    qzEntity::Update(dt);
}

void PlagueIntroNPC::OnStateEnter() {
    switch (GetState()) {
        case kState_Talk: CinemaDialogue::Start(kLine); break;
        case kState_MinionA:
        case kState_MinionB:
        case kState_Both: SetPauseAllowed(false); break;
        case kState_Done: {
            SetPauseAllowed(true);
            tqEnv* env = static_cast<tqEnv*>(GetEnv());
            env->m_introHold = 0;
            // From here on the scene and both minions are dead. The caption belongs to the
            // environment, so it outlives them, and one that already exists is kept.
            for (Minion& minion : m_minions) minion.npc->m_flags |= kEntityFlag_Dead;
            m_flags |= kEntityFlag_Dead;
            if (!env->m_pIntroCaption) {
                env->m_pIntroCaption = CaptionText::CreateStageIntro();
                env->AddComponent(env->m_pIntroCaption, true);
            }
            break;
        }
        default: break;
    }
}

void PlagueIntroNPC::OnStateUpdate() {
    const float time = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kState_Wait:
            if (time > kWaitTime) RequestState(kState_Talk);
            break;
        case kState_Talk:
            if (DialogueManager::Get().IsFinished()) RequestState(kState_MinionA);
            break;
        case kState_MinionA:
            // Written again on every frame of the show, so pausing stays off even if something
            // else allows it in between.
            SetPauseAllowed(false);
            RunMinionScript(m_minions[0]);
            // Start within the first half second sends both minions off together. The first
            // carries on from its current step and the second begins at step 0, so a press at 0.4
            // seconds leaves it about that far behind.
            if (time < kStartWindow && StartPressed()) RequestState(kState_Both);
            else if (m_minions[0].step >= 7) RequestState(kState_MinionB);
            break;
        case kState_MinionB:
            SetPauseAllowed(false);
            RunMinionScript(m_minions[1]);
            // True half a second into the second minion's last jump, before its script reaches
            // step 7, so the scene ends while it is still in the air.
            if (MinionBDone()) RequestState(kState_Done);
            break;
        case kState_Both:
            SetPauseAllowed(false);
            RunMinionScript(m_minions[0]);
            RunMinionScript(m_minions[1]);
            if (MinionBDone()) RequestState(kState_Done);
            break;
        default: break;
    }
}

// Advances one minion by one frame. Each step waits on its timer or its vertical speed, then
// next() restarts the timer and sets the speed for the following step. The whole show lasts about
// 3.4 seconds.
void PlagueIntroNPC::RunMinionScript(Minion& minion) {
    NPC* npc = minion.npc;
    const float dt = m_dt;
    minion.timer += dt;
    // Uses the speed as already changed by gravity this frame, so the order of the lines in each
    // jump step matters.
    const auto move = [&](float vx) { npc->SetPosition(npc->GetPosition() + qzVec3(vx * dt, minion.vy * dt, 0.0f)); };
    const auto next = [&](uint8_t step, float vy) {
        minion.timer = 0.0f;
        minion.step = step;
        minion.vy = vy;
    };
    qzAnimComponent* sprite = npc->m_sprite;
    const float depth = sprite ? sprite->m_localOffset.z : 0.0f;
    const float bias = sprite ? sprite->m_sprite.m_depthBias : 0.0f;
    switch (minion.step) {
        case 0:
            Play(npc, "throw");
            if (minion.timer >= 0.1f) {
                next(1, 0.0f);
                m_sound.Play(0, kSoundThrow);
                tqEnv* env = static_cast<tqEnv*>(GetEnv());
                const qzVec3 at = npc->GetPosition();
                const qzVec3 offset = sprite ? sprite->m_localOffset : qzVec3();
                const float facing = npc->IsFacingLeft() ? -1.0f : 1.0f;
                // The bomb starts 1.2 behind the minion and 3.2 up, and is thrown the way it
                // faces; the sign of facing mirrors the offset for the one looking left.
                auto* bomb = new PlagueBomb(env, at + offset + qzVec3(-facing * 1.2f, 3.2f, 0.0f),
                                            at + qzVec3(0.0f, offset.y, 0.0f), npc->FacingVector(15.0f, 7.0f), 0, -1);
                qzEntity::AddChild(env->GetRootEntity(), bomb);
                if (bomb->m_pAnim) {
                    // Passes on the minion's depth offset, less one, and its depth bias, so the
                    // bomb is layered relative to its thrower.
                    bomb->m_pAnim->m_localOffset.z += depth - 1.0f;
                    bomb->m_pAnim->m_sprite.m_depthBias += bias;
                }
            }
            break;
        case 1:
            if (minion.timer >= 0.25f) next(2, 0.0f);
            break;
        case 2:
            Play(npc, "idle");
            if (minion.timer >= 0.8f) {
                next(3, minion.vy);
                if (minion.palette) minion.palette->StartEffect(kFlashEffect, false, -1.0f);
            }
            break;
        case 3:
            // The leaps below all move towards positive x, so the minion that faces left has to
            // turn first.
            if (npc->IsFacingLeft()) npc->FaceDirection(1.0f);
            if (minion.timer >= 0.6f) {
                next(4, 16.0f);
                m_sound.Play(0, kSoundJump);
            }
            break;
        case 4:
            Play(npc, "jump");
            // Rises at a steady 16 for 0.2 seconds, then loses 96 a second. Reaching -8 takes
            // another 0.25 seconds, so this jump lasts about 0.45 seconds and covers some 4.3
            // units.
            if (minion.timer > 0.2f) minion.vy -= 96.0f * dt;
            move(9.5f);
            // The jump ends on falling speed, not on touching ground: the blast goes off in
            // mid-air and throws the minion up again at 29.
            if (minion.vy <= -8.0f) {
                next(5, 29.0f);
                m_sound.Play(0, kSoundBlast);
                Explosion::SpawnForAlchemist(GetEnv(), npc->GetPosition(), 7, qzVec3(0.0f, 0.0f, depth - 1.0f));
                if (minion.palette && minion.palette->GetEffectId() == kFlashEffect) minion.palette->Stop();
            }
            break;
        case 5:
            Play(npc, "bombJump");
            // From 29 down to -8 at 92 a second takes about 0.4 seconds, some 7.6 units forward.
            minion.vy -= 92.0f * dt;
            move(19.0f);
            if (minion.vy <= -8.0f) {
                next(6, 16.0f);
                m_sound.Play(0, kSoundJump);
            }
            break;
        case 6:
            Play(npc, "doubleJump", 1);
            if (minion.timer > 0.1f) minion.vy -= 92.0f * dt;
            move(15.0f);
            // Step 7 has no case of its own, so the minion stops moving. For the first minion it
            // is also the signal that starts the second one's turn.
            if (minion.timer > 0.8f) next(7, minion.vy);
            break;
        default: break;
    }
}
