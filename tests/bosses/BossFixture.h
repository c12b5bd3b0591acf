#pragma once
// The stage of the boss tests: the enemy fixture with the dialogue manager of the scene tests, "start" and
// "buttonA" on pad buttons, the world manager's state request read back, and player 0's HUD, whose boss bar a
// boss binds to its health (the environment builds the HUD with the hero).
#include <initializer_list>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzInputWriter.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "qzInputMap.h"
#include "support/qzDialogueFixture.h"
#include "support/qzPadInput.h"
#include "support/qzStateRequest.h"

class BossFixture : public EnemyFixture {
protected:
    enum Pad { kPadStart = 6, kPadA = 4 };

    void SetUp() override {
        EnemyFixture::SetUp();
        m_map = fixture::WriteInputMap({{"start", {{{fixture::kPad, kPadStart}}}},
                                        {"buttonA", {{{fixture::kPad, kPadA}}}}});
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "boss map"));
        ClearStateRequest();
    }
    void TearDown() override {
        if (m_dialogueLoaded) DialogueManager::Get().Close();
        ClearStateRequest();
        EnemyFixture::TearDown();
    }
    // The dialogue manager with one page for each of these rows (a row may carry a trigger cue).
    void LoadDialogue(const std::vector<TestDialogueRow>& rows) {
        LoadTestDialogue(*m_folder, rows);
        m_dialogueLoaded = true;
    }
    static bool Talking() { return !DialogueManager::Get().IsFinished(); }
    // One frame with these pad buttons down: input first, then the stage.
    void Press(std::initializer_list<int> buttons) {
        HoldPadButtons(*m_input, buttons, enemy_fixture::kStep);
        Frames(1);
    }
    static PendingStateRequest Pending() { return ReadPendingRequest(); }
    // Player 0's HUD (after AddPlayer) and the value its boss bar shows, null while no boss bound it.
    HUD* PlayerHud() const { return m_env->m_pHud[0]; }
    const float* BoundBossHealth() const {
        const HUD* hud = PlayerHud();
        return hud && hud->m_pBossHealth ? hud->m_pBossHealth->m_pSource : nullptr;
    }

    fixture::Bytes m_map;  // the controller keeps pointing into it
    bool m_dialogueLoaded = false;
};
