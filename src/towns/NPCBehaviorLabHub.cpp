// The lab hub's set-up: the scene choice from the save and the state the alchemist came from, the essences resting
// on the machine, the props, Percy and the arcanist, the camera room, and the frame's dispatch to the states.
#include "towns/NPCBehaviorLabHub.h"

#include <cstring>

#include "media/DialogueManager.h"
#include "objects/PlagueEssence.h"
#include "objects/TransitionPillar.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCPasserbyRect.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzController.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzLayerManager.h"
#include "qzAssert.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kLabMusic = 537;
// How far left of the hub's home Percy starts when walking in. With the home at x 100 the walk
// begins at x 93.6.
constexpr float kLabPercyStart = 6.4f;

// Gives the active save record by reference, so a flag set through it, as ChooseScene does with
// kPercyModeBit, changes the record itself.
SaveSlotRecord& LabSlot() { return SaveManager::Get()->GetActiveRecord(); }

// True in the ending's three game states. The constructor uses it to keep the bottled essences and
// the lab music out of them.
bool LabEndingState(int32_t state) {
    return state == GAMESTATE_CINEMA_ENDING_FLYBY_START || state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE ||
           state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST;
}

// Makes a hidden prop from Mona's bank that follows the NPC's position and scale, so it moves
// along when a scene moves the NPC. A null sequence leaves it with nothing played, and whoever
// needs the prop must make it visible.
qzAnimComponent* LabProp(NPC* npc, const char* sequence, int32_t pass, float depth, float speed) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(pass));
    anim->SetAnb(NPCBehaviorLabHub::kMonaBank);
    anim->SetParent(&npc->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    anim->m_localOffset.z = depth;
    if (sequence) anim->Play(sequence, -1, speed);
    anim->SetVisible(false);
    npc->AddComponent(anim, true);
    return anim;
}

// The layers that count as potionarium. They are matched by name hash, so a spelling that differs
// from the stage's layer name simply never matches.
const char* const kLabPotionariumLayers[] = {"sewerBG1",    "sewerBG2",     "sewerBG3",         "sewerBG4",
                                             "sewerBG5",    "sewerBG6",     "potionCover",      "potionBottle",
                                             "bottleBack",  "monaPotionarium1", "monaPotionarium2", "fog",
                                             "FGPipes",     "potionarium_sign"};
}  // namespace

// The row number is also the boss's slot on the machine, so reordering rows moves the essences.
// The bits of all eight rows add up to 0x1fe. ChooseScene takes the first row that lists the
// previous game state.
const NPCBehaviorLabHub::BossRow NPCBehaviorLabHub::kBosses[kBossCount] = {
    {OBJECTTYPE_KING_OSTREL_BOSS, 0x2, "MonaCampfire_King_01", nullptr, {GAMESTATE_ZAVODUDOV, -1}},
    {OBJECTTYPE_MOLE_OSTREL_BOSS, 0x8, "MonaCampfire_Mole_01", nullptr, {GAMESTATE_LOST_CITY, -1}},
    {OBJECTTYPE_TOLVIN_OSTREL_BOSS, 0x20, "MonaCampfire_Plague_01", nullptr,
     {GAMESTATE_ALCHEMY_LAB, GAMESTATE_DREAM_SEQUENCE}},
    {OBJECTTYPE_PROPELLER_OSTREL_BOSS, 0x4, "MonaCampfire_Propeller_01", "PercyCampfire_Propeller_01",
     {GAMESTATE_FLYING_MACHINE, -1}},
    {OBJECTTYPE_VOROZER_OSTREL_BOSS, 0x80, "MonaCampfire_Vorozer_01", nullptr, {GAMESTATE_DEATH_VILLAGE, -1}},
    {OBJECTTYPE_TINKER_OSTREL_BOSS, 0x40, "MonaCampfire_Tinker_01", "PercyCampfire_Tinker_01",
     {GAMESTATE_CLOCKWORK_TOWER, -1}},
    {OBJECTTYPE_TREASURE_OSTREL_BOSS, 0x10, "MonaCampfire_Treasure_01", nullptr, {GAMESTATE_IRON_WHALE, -1}},
    {OBJECTTYPE_POLAR_OSTREL_BOSS, 0x100, "MonaCampfire_Polar_01", "PercyCampfire_Polar_01",
     {GAMESTATE_STRANDED_SHIP, -1}},
};

uint32_t NPCBehaviorLabHub::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorLabHub::NPCBehaviorLabHub(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* sprite)
    : m_npc(npc), m_talk(talk), m_env(env), m_sprite(sprite), m_spawnPoint(npc ? npc->m_spawnPoint : nullptr) {
    const int32_t current = qzWorldManager::s_currentState;
    // Step 1.
    if (current == GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST) m_beatsPerSecond = 2.5f;
    // Taken before any scene moves the NPC. The ending's places and the camera boxes are measured
    // from here, not from where the NPC stands later.
    m_home = npc->GetPosition();
    m_above = m_spawnPoint && m_spawnPoint->GetProperty("above") ? 1 : 0;
    // Step 2.
    CheckDuplicate();
    // CheckDuplicate may just have marked this NPC dead. A surplus hub must stop here, before it
    // makes essences, props or characters or touches the music.
    if (npc->IsDead()) return;
    // Step 3.
    ChooseScene();
    // Keeps the boss key that ChooseScene found, because the switch below may overwrite
    // m_sceneKey. Step 9 compares the two.
    m_campfireKey = m_sceneKey;
    Request(1);
    // Must be read before the mark is set to 1 near the end of the constructor, or no set-up would
    // count as the first.
    const bool firstSetUp = RevisitMark() == 0.0f;
    SaveSlotRecord& slot = LabSlot();
    // Step 4: the essences of the other defeated bosses bob in their bottles.
    if (!(slot.uDialogueFlags & kCampfire5Bit) && firstSetUp && !LabEndingState(current)) {
        // The index serves as both table row and machine slot, so a boss that is skipped leaves
        // its own place empty and the others do not move up.
        for (int32_t i = 0; i < kBossCount; ++i) {
            if (!(slot.uProgressFlags & kBosses[i].bit) || kBosses[i].type == m_campfireBoss) continue;
            auto* essence = new PlagueEssence(env, MachineSlotPoint(i), nullptr, kBosses[i].type);
            RestEssenceOnMachine(essence);
            qzEntity::AddChild(env->GetRootEntity(), essence);
        }
    }
    // Step 5.
    m_table = LabProp(npc, "table", qzRenderPass::kPass_World, 1.9f, 1.0f);
    m_lever = LabProp(npc, nullptr, qzRenderPass::kPass_World, 1.7f, 1.0f);
    // Played at speed 0, so the effect stands still at first.
    m_researchEffect = LabProp(npc, "researchEffectIdle", qzRenderPass::kPass_World, 1.9f, 0.0f);
    if (PercyMode()) {
        m_researchEffect->m_localOffset.x = -0.7f;
        m_researchEffect->m_localOffset.y = -0.3f;
    }
    // Step 6.
    tqWorld* world = tqWorld::TryGet();
    // This scene silences the music on a repeat set-up too. The lab track below starts on the
    // first set-up only, and the scenes excluded there keep whatever is already playing.
    if (m_hubScene == kScene_Campfire3) {
        if (world) world->StopMusic();
    } else if (firstSetUp && m_hubScene != kScene_FirstVisit && m_hubScene != kScene_Campfire2 &&
               m_hubScene != kScene_Campfire4 && m_hubScene != kScene_Catapult && !LabEndingState(current)) {
        if (world) {
            world->StopMusic();
            world->PlayMusic(kLabMusic);
        }
    }
    // Step 7.
    Player* player = PlayerUtil::GetPlayer(0);
    // Holds the camera in a box at the top left of the room around the home. The box is one view
    // wide, which leaves no sideways travel, and 6.4 taller than the view.
    auto pinCamera = [&]() {
        qzGameCamera* camera = env->m_camera;
        if (!camera) return;
        const qzBox room = camera->GetBoundsAt(m_home, true);
        const float left = room.m_centre.x - room.m_halfExtents.x, top = room.m_centre.y + room.m_halfExtents.y;
        const float width = camera->GetViewWidth(), height = camera->GetViewHeight();
        qzBox box;
        // For a room with its left at 0 and top at 30, and a view of 40 by 20, the centre is (20,
        // 16.8) and the half extents are (20, 13.2): x runs from 0 to 40 and y from 3.6 to 30.
        box.m_centre = qzVec3(left + width * 0.5f, top - (height + 6.4f) * 0.5f, room.m_centre.z);
        box.m_halfExtents = qzVec3(width * 0.5f, (height + 6.4f) * 0.5f, room.m_halfExtents.z);
        camera->SetOverrideBounds(box);
        camera->SetOverrideActive(true);
    };
    // Reaches only the passers-by that are direct children of the root at this moment. One added
    // later stays enabled.
    auto switchOffStreet = [&]() {
        env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == OBJECTTYPE_NPC_PASSERBY_RECT) static_cast<NPCPasserbyRect*>(child)->m_enabled = 0;
        });
    };
    // The state requested in a case takes the place of the Request(1) above. Cases that leave
    // m_sceneKey filled also cost the player the controls in step 8.
    switch (m_hubScene) {
    case kScene_Hub:
        ChooseShopKey();
        if (!m_sceneKey.empty()) {
            Request(3);
        } else {
            // Percy walks in only when the player stands left of the home. The talk is switched
            // off meanwhile, and m_percyWalkingIn tells the later states that the walk is under
            // way.
            if (PercyMode() && player && player->GetPosition().x < m_home.x) {
                if (NPC* percy = Percy()) {
                    if (percy->m_sprite) percy->m_sprite->Play("walk");
                    percy->SetPosition(percy->GetPosition() - qzVec3(kLabPercyStart, 0.0f, 0.0f));
                    talk->m_enabled = false;
                    m_percyWalkingIn = 1;
                }
            }
            Request(1);
        }
        break;
    case kScene_FirstVisit:
        switchOffStreet();
        m_sceneKey = "MonaCampfire_1_01";
        if (sprite) sprite->Play("tableIdle");
        pinCamera();
        ChooseShopKey();
        Request(2);
        break;
    case kScene_MachineIntro:
        m_sceneKey = "EssenceMachineIntro_01";
        Request(2);
        break;
    case kScene_Campfire2:
        m_sceneKey = "MonaCampfire_2_01";
        Request(13);
        break;
    case kScene_Campfire3:
        m_sceneKey = "MonaCampfire_3_01";
        Request(18);
        break;
    case kScene_Campfire4:
        m_sceneKey = "MonaCampfire_4_01";
        Request(23);
        break;
    case kScene_Campfire5:
        m_sceneKey = "MonaCampfire_5_01";
        Request(25);
        break;
    case kScene_EndingVillage:
        npc->m_cullMode = 0;
        if (sprite) sprite->SetVisible(false);
        SpawnPercy();
        Request(30);
        break;
    case kScene_EndingCampfire: {
        npc->m_cullMode = 0;
        // Both helpers place their character at the NPC's current position, so they must run
        // before the NPC is moved off to the right below.
        SpawnPercy();
        SpawnArcanist();
        if (NPC* percy = Percy()) percy->m_cullMode = 0;
        if (NPC* arcanist = Arcanist()) {
            arcanist->m_cullMode = 0;
            if (arcanist->m_sprite) arcanist->m_sprite->Play("conversationIdle");
            arcanist->SetPosition(m_home + qzVec3(6.4f, 0.0f, 0.0f));
            arcanist->FaceLeft();
        }
        if (sprite) {
            // In Percy mode ChooseScene has hidden this sprite, so it has to be shown again for
            // the walk.
            sprite->SetVisible(true);
            sprite->Play("walk");
        }
        // With the home at x 100, Percy stands at 100, the arcanist at 106.4 and the hub's NPC
        // starts at 136.8, facing left towards them.
        npc->SetPosition(m_home + qzVec3(36.8f, 0.0f, 0.0f));
        npc->FaceLeft();
        Request(31);
        break;
    }
    case kScene_Waltz: {
        npc->m_cullMode = 0;
        Request(36);
        if (qzLayerManager* layers = env->GetLayerManager()) {
            const int32_t fog = layers->FindLayer("fog");
            // A negative index means the stage has no such layer, and the fog set-up is then
            // skipped.
            if (fog >= 0) {
                layers->SetLayerPosition(fog, 0.0f, 4.8f, 0.0f);
                layers->SetLayerDepth(fog, 2.0f);
                layers->SetLayerScrollY(fog, 3.0f);
            }
            for (int32_t i = 0; i < layers->GetLayerCount(); ++i) {
                if (IsPotionariumLayer(layers->GetLayerHeader(i)->m_nameHash)) layers->SetPaletteSwap(i, 5);
            }
        }
        break;
    }
    case kScene_Catapult:
        switchOffStreet();
        if (PercyMode()) {
            SpawnPercy();
            // ChooseScene has hidden the hub's own sprite in Percy mode, so the separate table
            // prop is shown. It exists by now because step 5 runs before this switch.
            m_table->SetVisible(true);
            m_sceneKey = "PercyFromCatapult_1_01";
        } else {
            m_sceneKey = "MonaFromCatapult_1_01";
        }
        Request(2);
        if (sprite) sprite->Play("tableIdle");
        pinCamera();
        ChooseShopKey();
        break;
    default: break;
    }
    // Step 8.
    if (!m_sceneKey.empty() && player) player->SetInputEnabled(false);
    if (firstSetUp && (m_hubScene == kScene_Hub || m_hubScene == kScene_MachineIntro ||
                       m_hubScene == kScene_Campfire3 || m_hubScene == kScene_Campfire5)) {
        // Saves the state the switch chose and puts the arrival, state 0, in front of it. For
        // kScene_Campfire5 m_resumeState becomes 25. A repeat set-up goes straight to its state.
        m_resumeState = m_scene.m_requestedState;
        Request(0);
    }
    // Step 9.
    m_essenceToPresent = !m_campfireKey.empty() && m_campfireKey != m_sceneKey ? 1 : 0;
    // The boss's talk is already the scene's own talk, so the deferred copy is dropped to keep it
    // from being held twice.
    if (m_campfireKey == m_sceneKey) m_campfireKey.clear();
    // Step 10.
    // Room for the one filled box a flash draws a frame (two triangles) beside the two lines.
    m_flash = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_World), 2, 2);
    m_flash->SetPosition(qzVec3(0.0f, 0.0f, -10.0f));
    npc->AddComponent(m_flash, true);
    // The mark sits on the spawn point, not in this component. While it is set, a later set-up
    // from the same point skips the boss key, the resting essences, the start of the lab music and
    // the arrival.
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    UpdateResearchNumber();
    SessionManager::Get()->m_monaAtLab = PercyMode() ? 0 : 1;
}

// Asks whether the session manager still exists before using it, since the hub may be destroyed
// after it. The music is stopped only when leaving the waltz's game state.
NPCBehaviorLabHub::~NPCBehaviorLabHub() {
    if (SessionManager::Exists()) SessionManager::Get()->m_monaAtLab = 0;
    if (qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST) {
        if (qzSoundScene* music = qzSoundManager::Get().GetScene(tqWorld::kMusicScene)) music->StopAll(true);
    }
    // The sound is held by a handle of this component, so it is stopped here, while the handle is
    // still at hand.
    if (m_rumble) m_rumble->Stop(true);
}

// Gives 0 when there is no input system or no controller 0, so callers read that as an action not
// pressed.
float NPCBehaviorLabHub::PadValue(const char* action) {
    qzInput* input = qzInput::GetIfExists();
    const qzController* pad = input ? input->GetController(0) : nullptr;
    return pad ? pad->GetActionValueByName(action) : 0.0f;
}

float NPCBehaviorLabHub::PadHeld(const char* action) {
    qzInput* input = qzInput::GetIfExists();
    const qzController* pad = input ? input->GetController(0) : nullptr;
    return pad ? pad->GetActionHeldByName(action) : 0.0f;
}

// Read from the save at each call. Within the constructor the answer is final only after
// ChooseScene, which may set the bit.
bool NPCBehaviorLabHub::PercyMode() const { return (LabSlot().uMapEncounterFlags & kPercyModeBit) != 0; }

// Without a spawn point this is always 0, so such a hub treats every set-up as the first.
float NPCBehaviorLabHub::RevisitMark() const { return m_spawnPoint ? m_spawnPoint->m_objectValues[0] : 0.0f; }

// These getters give null once the object is gone, so test the result at each use. The casts are
// unchecked: a reference must only ever be given an object of the matching class.
NPC* NPCBehaviorLabHub::Percy() const { return static_cast<NPC*>(m_percy.Get()); }
NPC* NPCBehaviorLabHub::Arcanist() const { return static_cast<NPC*>(m_arcanist.Get()); }
PlagueEssence* NPCBehaviorLabHub::Essence() const { return static_cast<PlagueEssence*>(m_essence.Get()); }
PlagueEssence* NPCBehaviorLabHub::LastEssence() const { return static_cast<PlagueEssence*>(m_lastEssence.Get()); }
TransitionPillar* NPCBehaviorLabHub::Pillar(int32_t i) const { return static_cast<TransitionPillar*>(m_pillars[i].Get()); }

qzVec3 NPCBehaviorLabHub::MachineSlotPoint(int32_t slot) const {
    qzVec3 point;
    if (m_env && m_env->m_pSpawnManager) m_env->m_pSpawnManager->GetNamedPointPosition(kMachinePoint, point);
    // Four slots to a row, 2.5 apart, with the second row 3 lower. Slot 5 is column 1 of row 1: x
    // is -28.3 + 2.5 = -25.8 and y is 22 - 3 = 19 from the machine's point.
    return point + qzVec3(-28.3f + float(slot % 4) * 2.5f, 22.0f + float(slot / 4) * -3.0f, 0.0f);
}

// Lets only one hub live under the root. It looks once, as the flag is cleared at the first call,
// and it is the newcomer that gives way: its own NPC is marked dead, not the earlier one.
void NPCBehaviorLabHub::CheckDuplicate() {
    if (!m_duplicateCheck) return;
    m_duplicateCheck = 0;
    NPCBehaviorLabHub* first = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (first || child->IsDead()) return;
        if (auto* hub = child->FindComponent<NPCBehaviorLabHub>()) first = hub;
    });
    // The NPC under construction is not yet in the list: any hub found alive is an earlier one.
    if (!first || first == this) return;
    // Marks the spawn point even though this hub never finished its set-up, so the next one made
    // from it counts as a repeat.
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    m_npc->MarkDead();
    if (NPC* percy = Percy()) percy->MarkDead();
    qzEntityRef::Set(&m_percy, nullptr);
}

// Fills m_hubScene, m_sceneKey, m_campfireBoss and m_pendingBit for the constructor. A talk that
// is to be remembered is only noted in m_pendingBit; its bit is not written to the save here.
void NPCBehaviorLabHub::ChooseScene() {
    SaveSlotRecord& slot = LabSlot();
    const int32_t previous = qzWorldManager::s_previousState, current = qzWorldManager::s_currentState;
    // Step 1.
    if ((slot.uProgressFlags & 0x144u) == 0x144u) slot.uMapEncounterFlags |= kPercyModeBit;
    // Must follow the line above. 0x144 is the Propeller, Tinker and Polar bits together (0x4 +
    // 0x40 + 0x100), so the visit after the last of these three already runs in Percy mode.
    const bool percy = PercyMode();
    // Step 2.
    m_sceneKey.clear();
    m_campfireBoss = 0;
    // On a repeat set-up the key stays empty, so coming from a boss's game state does not bring
    // its talk again.
    if (RevisitMark() == 0.0f) {
        for (const BossRow& row : kBosses) {
            if (row.states[0] != previous && row.states[1] != previous) continue;
            // In Percy mode the Tinker row gives "PercyCampfire_Tinker_01", while the King row has
            // no Percy key and falls back to "MonaCampfire_King_01".
            m_sceneKey = percy && row.percyKey ? row.percyKey : row.key;
            m_campfireBoss = row.type;
            break;
        }
    }
    // Step 3.
    auto noKeyScene = [&]() {
        // The first visit holds until the save has the first-talk bit. Until then each set-up
        // without a boss key picks it again.
        if (slot.uDialogueFlags & kFirstTalkBit) {
            m_hubScene = kScene_Hub;
        } else {
            m_hubScene = kScene_FirstVisit;
            m_pendingBit = kFirstTalkBit;
        }
    };
    // Wants every bit, not just one: with progress 0x02, all(0x82) is false.
    auto all = [&](uint32_t bits) { return (slot.uProgressFlags & bits) == bits; };
    // The order of the tests matters. The catapult and the ending come first and win even when a
    // boss key was found above.
    if (m_above && (slot.uDialogueFlags & kFirstTalkBit) && current == GAMESTATE_VILLAGE) {
        m_hubScene = kScene_Catapult;
    } else if (current == GAMESTATE_CINEMA_ENDING_FLYBY_START) {
        m_hubScene = kScene_EndingVillage;
    } else if (current == GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE) {
        m_hubScene = kScene_EndingCampfire;
    } else if (current == GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST) {
        m_hubScene = kScene_Waltz;
    } else if (m_sceneKey.empty()) {
        noKeyScene();
    } else if (m_campfireBoss && !(slot.uDialogueFlags & kMachineIntroBit) && !percy) {
        // Comes before the campfires, so a boss return with the introduction still unseen shows
        // the machine first. Percy mode skips it.
        m_hubScene = kScene_MachineIntro;
        m_pendingBit = kMachineIntroBit;
    } else if (previous == GAMESTATE_ZAVODUDOV || previous == GAMESTATE_DEATH_VILLAGE) {
        // 0x82 is the King and Vorozer bits. Back from Zavodudov with only 0x02 set the plain hub
        // runs; with both set, the campfire does. The order in which the two fell does not matter.
        m_hubScene = all(0x82) ? kScene_Campfire2 : kScene_Hub;
    } else if (previous == GAMESTATE_ALCHEMY_LAB || previous == GAMESTATE_IRON_WHALE ||
               previous == GAMESTATE_LOST_CITY || previous == GAMESTATE_DREAM_SEQUENCE) {
        // 0x38 is the Mole, Treasure and Tolvin bits, so this campfire waits for the last of the
        // three.
        m_hubScene = all(0x38) ? kScene_Campfire3 : kScene_Hub;
    } else if (previous == GAMESTATE_ENCOUNTER_BLACK_OSTREL) {
        m_hubScene = kScene_Campfire4;
    } else if (previous == GAMESTATE_CLOCKWORK_TOWER || previous == GAMESTATE_STRANDED_SHIP ||
               previous == GAMESTATE_FLYING_MACHINE) {
        if (all(0x144)) {
            m_hubScene = kScene_Campfire5;
            m_pendingBit = kCampfire5Bit;
        } else {
            m_hubScene = kScene_Hub;
        }
    } else {
        noKeyScene();
    }
    // Step 4.
    if (percy && m_hubScene != kScene_Waltz) {
        // Percy takes the hub's place on screen, but the NPC itself stays alive because this
        // component and its talk live on it.
        if (m_sprite) m_sprite->SetVisible(false);
        SpawnPercy();
    }
}

// Makes a character under the root entity. Type 0 leaves the type the NPC constructor gave it. The
// caller should keep the result in a weak reference, as the character can go before the hub.
NPC* NPCBehaviorLabHub::MakeCharacter(const char* bank, const qzVec3& at, uint32_t type) {
    auto* npc = new NPC(m_env, nullptr, at, qzVec3(1.0f, 1.0f, 1.0f), m_npc->m_value0, bank);
    if (type) npc->m_objectType = type;
    npc->m_cullMode = 3;
    npc->m_talk.m_faceOnTalk = 0;
    qzEntity::AddChild(m_env->GetRootEntity(), npc);
    return npc;
}

// Does nothing while a Percy is alive, so a scene can ask for one even after ChooseScene has made
// it.
void NPCBehaviorLabHub::SpawnPercy() {
    if (Percy() || !m_npc || m_npc->IsDead()) return;
    NPC* percy = MakeCharacter(kPercyBank, m_npc->GetPosition(), 0);
    if (percy->m_sprite) percy->m_sprite->Play("idle");
    // Percy's own talk is closed to the player, which leaves the hub's m_talk as the one to use.
    percy->m_talk.m_interactionDisabled = 1;
    m_talk->m_faceOnTalk = 0;
    qzEntityRef::Set(&m_percy, percy);
}

void NPCBehaviorLabHub::SpawnArcanist() {
    if (Arcanist()) return;
    NPC* arcanist = MakeCharacter(kArcanistBank, m_npc->GetPosition(), OBJECTTYPE_NPC_PASSERBY);
    // Skips the call when the sequence is already playing, so it is not started over.
    if (arcanist->m_sprite && !arcanist->m_sprite->IsSequence("idle")) arcanist->m_sprite->Play("idle");
    arcanist->FaceRight();
    qzEntityRef::Set(&m_arcanist, arcanist);
}

// Keeps the room's sides and floor but sets its height to 20.8, and stores the corners in
// m_roomMin and m_roomMax. It sets the override box without switching it on, unlike pinCamera.
// With no camera or no room at the home, nothing changes.
void NPCBehaviorLabHub::SetupCameraRoom() {
    qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    const qzBox* found = camera->FindRoomAt(m_home);
    if (!found) return;
    const float left = found->m_centre.x - found->m_halfExtents.x, right = found->m_centre.x + found->m_halfExtents.x;
    const float bottom = found->m_centre.y - found->m_halfExtents.y;
    const float top = bottom + 20.8f;
    m_roomMin = qzVec3(left, bottom, found->m_centre.z - found->m_halfExtents.z);
    m_roomMax = qzVec3(right, top, found->m_centre.z + found->m_halfExtents.z);
    qzBox box;
    box.m_centre = (m_roomMin + m_roomMax) * 0.5f;
    box.m_halfExtents = (m_roomMax - m_roomMin) * 0.5f;
    camera->SetOverrideBounds(box);
    // A lid over the room keeps the alchemist's jumps inside it.
    const qzVec3 lidMin(left - 3.2f, top + 6.4f, 0.0f), lidMax(right + 3.2f, top + 8.0f, 0.0f);
    // Both corners have z 0, so 1 is added to give the lid a depth. With the floor at 10 the
    // room's top is 30.8 and the lid spans 37.2 to 38.8.
    qzPhysicsComponent* lid = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, (lidMax - lidMin) * 0.5f + qzVec3(0.0f, 0.0f, 1.0f),
                                                        (lidMin + lidMax) * 0.5f, m_npc, 0.0f, 1, true);
    if (lid) {
        lid->SetFilter(1, 0);
        m_npc->AddComponent(lid, true);
    }
}

bool NPCBehaviorLabHub::IsPotionariumLayer(uint32_t nameHash) {
    for (const char* name : kLabPotionariumLayers) {
        if (qzHashString(name) == nameHash) return true;
    }
    return false;
}

bool NPCBehaviorLabHub::IsSkyLayer(uint32_t nameHash) { return nameHash == qzHashString(kSkyLayer); }

// Compares with the running state, not with one still pending. Asking for the running state is
// ignored, so its clock is not restarted, and a different state already requested is not called
// off.
void NPCBehaviorLabHub::Request(int32_t state) {
    if (m_scene.GetState() != state) m_scene.RequestState(state);
}

void NPCBehaviorLabHub::Update(float dt) {
    if (!m_npc || m_npc->IsDead()) return;
    m_dt = dt;
    CheckDuplicate();
    if (m_npc->IsDead()) return;
    // Relies on the order of the Scene enum: everything before kScene_EndingVillage except the
    // first visit. kScene_Catapult comes after it and so keeps these layers.
    if (!m_layersHidden && m_hubScene < kScene_EndingVillage && m_hubScene != kScene_FirstVisit) {
        // Set before the layer manager is fetched, so hiding is tried once only. Layers the stage
        // lacks are passed over.
        m_layersHidden = 1;
        if (qzLayerManager* layers = m_env->GetLayerManager()) {
            for (const char* name : {"BG", "CASTLE", "MG3", "MG1", "PF_BG"}) {
                const int32_t index = layers->FindLayer(name);
                if (index >= 0) layers->SetLayerVisible(index, false);
            }
        }
    }
    // The machine moves on before the state is read, so RunState works with this frame's state and
    // time. The tail follows in every state.
    m_scene.Update(dt);
    RunState(m_scene.GetState(), m_scene.GetStateTime());
    UpdateTail();
}

// Sends each frame to the handler of the current state. Handlers that cover several states get the
// number to tell them apart; only the lever's also gets the state time. A number outside 0 to 36
// does nothing.
void NPCBehaviorLabHub::RunState(int32_t state, float t) {
    switch (state) {
    case 0: UpdateArrival(); break;
    case 1: UpdateHubLoop(); break;
    case 2:
    case 3: UpdateWalkUp(state); break;
    case 4: UpdateSceneTalk(); break;
    case 5:
    case 6:
    case 7: UpdateLever(state, t); break;
    case 8: UpdateDescent(); break;
    case 9: UpdateDescentSettle(); break;
    case 10: UpdateAfterScene(); break;
    case 11: UpdateResearch(); break;
    case 12: UpdateFinalResearch(); break;
    case 13:
    case 14:
    case 15:
    case 16:
    case 17: UpdateCampfire2(state); break;
    case 18:
    case 19:
    case 20:
    case 21:
    case 22: UpdateCampfire3(state); break;
    case 23:
    case 24: UpdateCampfire4(state); break;
    // This is the state kScene_Campfire5 asks for at set-up, although states 28 and 29 are the
    // ones that go to UpdateCampfire5.
    case 25: UpdateCampfireEnd(); break;
    case 26: UpdatePotionWait(); break;
    case 27: UpdatePotion(); break;
    case 28:
    case 29: UpdateCampfire5(state); break;
    case 30: UpdateEndingVillage(); break;
    case 31:
    case 32:
    case 33:
    case 34:
    case 35: UpdateEndingCampfire(state); break;
    // Entered straight from the constructor for kScene_Waltz, with no arrival before it.
    case 36: UpdateWaltz(); break;
    default: break;
    }
}
