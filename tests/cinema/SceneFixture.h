#pragma once
// The stage of the scene tests: the stage-object fixture's environment (kit-written level through the real
// loaders, camera, every numbered sound recorded, 1/60 s steps, seed 1) with the menus' string table (English =
// the key), the font, pad buttons for the skip prompt, and the world manager's request read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cinema/CameraController.h"
#include "fixture/qzDemoDialogue.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "media/DialogueManager.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzInputMap.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzFontFixture.h"
#include "support/qzStateRequest.h"

// Loads the dialogue manager with one page by the demo's speaker for each of these rows.
inline void LoadDemoDialogueRows(const qzTempFolder& folder, const std::vector<std::string>& rows) {
    fixture::StringTableRecipe dialogue = fixture::DemoDialogueRecipe();
    for (const std::string& row : rows) {
        dialogue.rows.push_back(row);
        dialogue.cells.push_back({row, std::string("guide"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::string("...")});
    }
    folder.Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(dialogue));
    folder.Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(fixture::DemoSpeakersRecipe()));
    folder.Write(fixture::kDemoPortraitBank, fixture::WriteAnb(fixture::DemoPortraitRecipe()));
    DialogueManager::Get().Init();
}

class SceneFixture : public StageObjectFixture {
protected:
    enum Pad { kPadStart = 6, kPadA = 4 };
    // A state request as the world manager holds it.
    struct Request {
        int32_t state = qzWorldManager::kNoState;
        int32_t outType = -1;
        float outDuration = 0.0f;
        float outHold = 0.0f;
        int32_t inType = -1;
        float inDuration = 0.0f;
        uint32_t colour = 0;
        bool early = false;  // the early switch
        bool operator==(const Request& o) const {
            return state == o.state && outType == o.outType && outDuration == o.outDuration && outHold == o.outHold &&
                   inType == o.inType && inDuration == o.inDuration && early == o.early;
        }
    };

    void SetUp() override {
        StageObjectFixture::SetUp();
        WritePixelTestFont("fonts/pressStart_8.fnt");
        fixture::StringTableRecipe strings;
        strings.columns = {"English"};
        for (const std::string& key : CaptionKeys()) {
            strings.rows.push_back(key);
            strings.cells.push_back({key});
        }
        m_folder->Write("menus/menus.stb", fixture::WriteStringTable(strings));
        m_map = fixture::WriteInputMap({{"start", {{{fixture::kPad, kPadStart}}}},
                                        {"buttonA", {{{fixture::kPad, kPadA}}}}});
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "scene map"));
        ClearRequest();
    }
    void TearDown() override {
        if (m_dialogueLoaded) DialogueManager::Get().Close();
        ClearRequest();
        StageObjectFixture::TearDown();
    }
    // The dialogue manager with one page by the demo's speaker for each of these rows.
    void LoadDialogue(const std::vector<std::string>& rows) {
        LoadDemoDialogueRows(*m_folder, rows);
        m_dialogueLoaded = true;
    }
    static bool Talking() { return !DialogueManager::Get().IsFinished(); }

    // Every caption key of the epilogue and the skip line.
    static std::vector<std::string> CaptionKeys() {
        std::vector<std::string> keys = {SkipPrompt::kKey};
        for (const CameraController::Caption& caption : CameraController::kCaptions) {
            const std::string title = caption.titleKey;
            keys.push_back(title);
            const std::string stem = title.substr(0, title.size() - std::string("_title").size());
            for (const char* suffix : CameraController::kDescSuffix) keys.push_back(stem + "_desc" + suffix);
        }
        return keys;
    }
    static void ClearRequest() {
        DropStateRequest();
        qzWorldManager::s_switchWhenCovered = 0;
    }
    static Request Pending() {
        Request request;
        request.state = qzWorldManager::s_pendingState;
        if (const qzTransitionEffect* out = qzWorldManager::s_effects[qzWorldManager::kEffect_Out]) {
            request.outType = out->GetType();
            request.outDuration = out->GetDuration();
            request.outHold = out->GetHold();
            request.colour = out->GetColour();
        }
        if (const qzTransitionEffect* in = qzWorldManager::s_effects[qzWorldManager::kEffect_In]) {
            request.inType = in->GetType();
            request.inDuration = in->GetDuration();
        }
        request.early = qzWorldManager::s_switchWhenCovered != 0;
        return request;
    }

    // A flyby stage of one camera controller: its node (never spawned by the spawn pass) with these keys at
    // pixel (x, y), a path "pan" from there 8 units right, these room layers (or one camera room around it).
    // The controller is built as the factory builds it, in state for the campaign.
    CameraController* BuildScene(int32_t state, int32_t campaign, std::vector<fixture::LevelPropertyDesc> keys = {},
                                 float x = 0.0f, float y = 0.0f, std::vector<fixture::LevelLayerDesc> rooms = {}) {
        qzWorldManager::s_currentState = state;
        SaveManager::Get()->GetActiveRecord().uPlayerType = static_cast<uint32_t>(campaign);
        fixture::LevelDesc level;
        level.spawnNodes.push_back(Node(OBJECTTYPE_CAMERA_CONTROLLER, x, y, std::move(keys), tqEnv::kSpawnMode_Removed));
        const float ux = x * 0.1f, uy = -y * 0.1f;
        level.paths = {fixture::StraightSpline("pan", {{ux, uy, 0}, {ux + 8.0f, uy, 0}}, 1.0f)};
        level.layers = std::move(rooms);
        BuildStage(level, qzVec3(ux, uy, 0.0f));
        m_env->m_culling = 0;
        auto* controller = new CameraController(m_env.get(), Points()[0], qzVec3(ux, uy, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), controller);
        return controller;
    }
    // One 1/60 s frame with these pad buttons down: input first, then the stage.
    void Frame(std::initializer_list<int> buttons = {}) {
        float* values = m_input->GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(0)->Update(kStep);
        Step();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    fixture::Bytes m_map;  // the controller keeps pointing into it
    bool m_dialogueLoaded = false;
};
