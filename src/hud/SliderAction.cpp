#include "hud/SliderAction.h"

#include <algorithm>

#include "hud/InterfaceTables.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzFont.h"
#include "qzMenuManager.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "save/SaveData.h"

namespace {
constexpr uint32_t kLabelAlignment = 17;

const char* LabelKey(int32_t kind) {
    return kind == SliderAction::kKind_Sound ? "audio_sound_volume" : kind == SliderAction::kKind_Music ? "audio_music_volume" : nullptr;
}

qzAnimComponent* NewPiece(qzRenderPass* pass, const char* sequence) {
    qzAnimComponent* piece = new qzAnimComponent(pass);
    if (qzFileReader::IsInData(InterfaceTables::kCursorsBank)) {
        piece->SetAnb(InterfaceTables::kCursorsBank);
        piece->Play(sequence);
    }
    return piece;
}
}  // namespace

SliderAction::Action::Action(qzMenuManager* manager, int32_t key, float value) : qzMenuAction(manager, key), m_value(value) {}

void SliderAction::Action::HandleInput(int32_t input, bool held) {
    // Both directions wait for the step timer, so a held direction steps once per kStepRepeat.
    if (input == kMenuInput_Left || input == kMenuInput_Right) {
        m_seen = true;
        if (m_stepTimer > 0.0f) return;
        m_value = input == kMenuInput_Left ? std::max(m_value - m_stepSize, m_minimum) : std::min(m_value + m_stepSize, m_maximum);
        m_stepTimer = kStepRepeat;
        return;
    }
    qzMenuAction::HandleInput(input, held);
}

void SliderAction::Action::Update(float dt) {
    qzMenuAction::Update(dt);
    m_stepTimer -= dt;
}

float SliderAction::SavedVolume(int32_t kind) {
    const SaveGlobalBlock& saved = SaveData::GetGlobalBlock();
    return kind == kKind_Sound ? saved.fVolumeSfx : kind == kKind_Music ? saved.fVolumeMusic : 1.0f;
}

void SliderAction::SetSceneVolumes(int32_t kind, float volume) {
    qzSoundManager& sound = qzSoundManager::Get();
    if (kind == kKind_Sound) {
        for (int32_t scene : {0, 1}) {
            if (scene < sound.GetSceneCount()) sound.GetScene(scene)->SetVolume(volume);
        }
    } else if (kind == kKind_Music && sound.GetSceneCount() > 2) {
        sound.GetScene(2)->SetVolume(volume);
    }
}

SliderAction::SliderAction(int32_t kind, qzMenuManager* menu, int32_t key, float x, float y, float z) : m_kind(kind) {
    m_key = key;
    m_transform = new qzTransformComponent();
    m_transform->m_position = qzVec3(x, y, z);
    AddComponent(m_transform, true);
    m_action = new Action(menu, key, SavedVolume(kind));
    AddComponent(m_action, true);
    qzRenderPass* pass = menu ? menu->m_pass : nullptr;
    float lineHeight = 0.0f;
    if (const char* labelKey = LabelKey(kind); labelKey && menu && qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        m_label = new qzTextComponent();
        m_label->Setup(pass, InterfaceTables::kMenuFont, menu->m_strings.Get(labelKey), 0xFFFFFFFFu, kLabelAlignment,
                       qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
        m_label->m_position = qzVec3(x, y, z);
        AddComponent(m_label, true);
        if (const qzFont* font = m_label->m_renderObject.m_requestedFont) lineHeight = font->GetLineHeight();
    }
    for (int i = 0; i < 3; ++i) {
        m_back[i] = NewPiece(pass, "slider_back");
        m_back[i]->m_position = qzVec3(x + kKnobLeft + float(i) * kBackSpacing, y - lineHeight, z);
        AddComponent(m_back[i], true);
    }
    m_knob = NewPiece(pass, "slider");
    m_knob->StoreOffset(qzVec3(kKnobLeft + kKnobTravel, -lineHeight, 0.0f));
    m_knob->SetParent(m_transform, qzRenderComponent::kSync_Position);
    AddComponent(m_knob, true);
}

void SliderAction::ApplyVolume() {
    m_action->m_value = SavedVolume(m_kind);
    SetSceneVolumes(m_kind, m_action->m_value);
}

void SliderAction::Update(float dt) {
    const float range = m_action->m_maximum - m_action->m_minimum;
    const float fraction = range > 0.0f ? (m_action->m_value - m_action->m_minimum) / range : 0.0f;
    m_knob->m_localOffset.x = fraction * kKnobTravel + kKnobLeft;
    if (m_kind == kKind_Sound || m_kind == kKind_Music) {
        const float volume = std::min(std::max(m_action->m_value, 0.0f), 1.0f);
        SaveGlobalBlock& saved = SaveData::GetGlobalBlock();
        float& stored = m_kind == kKind_Sound ? saved.fVolumeSfx : saved.fVolumeMusic;
        if (volume != stored) {
            stored = volume;
            qzSoundManager& sound = qzSoundManager::Get();
            if (m_kind == kKind_Sound && kSampleScene < sound.GetSceneCount()) sound.GetScene(kSampleScene)->Play(kSampleSound);
            SetSceneVolumes(m_kind, volume);
        }
    }
    UpdateComponents(dt);
}
