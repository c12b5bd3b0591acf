#pragma once
// The volume row of the options overlay: a label, three back pieces and a knob; left and right step the
// volume by 0.05 (at most every 0.1 s) and the sound scenes take it at once.
#include <cstdint>

#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzMenuManager;
class qzTextComponent;
class qzTransformComponent;

class SliderAction : public qzMenuItem {
public:
    enum Kind : int32_t { kKind_Sound = 1, kKind_Music = 2 };
    static constexpr const char* kBank = "menus/cursors.anb";
    static constexpr float kStep = 0.05f;
    static constexpr float kStepTime = 0.1f;  // seconds between steps
    static constexpr float kKnobLeft = 18.01f;
    static constexpr float kKnobTravel = 4.6f;
    static constexpr float kPieceSpacing = 1.6f;
    static constexpr int32_t kSampleSound = 304;

    // The menu action: value and limits, stepped by left and right.
    class Action : public qzMenuAction {
    public:
        Action(qzMenuManager* manager, int32_t key, float value) : qzMenuAction(manager, key), m_value(value) {}
        void HandleInput(int32_t input, bool held) override;
        void Update(float dt) override;

        float m_value;
        float m_min = 0.0f;
        float m_max = 1.0f;
        float m_stepTimer = 0.0f;
    };

    SliderAction(int32_t kind, qzMenuManager* menu, int32_t key, float x, float y, float z);
    void Update(float dt) override;
    // The action's value = the saved volume of the kind (1.0 for another kind); the kind's scenes take it.
    void ApplyVolume();

    float GetValue() const { return m_pAction->m_value; }
    Action* GetAction() const { return m_pAction; }
    qzAnimComponent* GetKnob() const { return m_pKnob; }

    int32_t m_kind;
    qzTextComponent* m_pLabel = nullptr;
    qzAnimComponent* m_pBack[3] = {};
    qzAnimComponent* m_pKnob = nullptr;
    qzTransformComponent* m_pTransform = nullptr;
    Action* m_pAction = nullptr;
    qzSoundEmitter m_soundEmitter;
};
