#pragma once
// A selectable menu entry: four direction links to other items' keys and the key-repeat timer of a held
// direction. Option rows and sliders of the game derive from it and share its type id.
#include <cstdint>

#include "qzObject.h"

class qzMenuManager;

// Menu inputs: 0 no direction, 1 up, 2 down, 3 left, 4 right, 5 accept, 6 back, 7 extra.
enum qzMenuInput : int32_t {
    kMenuInput_None = 0,
    kMenuInput_Up = 1,
    kMenuInput_Down = 2,
    kMenuInput_Left = 3,
    kMenuInput_Right = 4,
    kMenuInput_Accept = 5,
    kMenuInput_Back = 6,
    kMenuInput_Extra = 7,
};
constexpr int32_t kMenuInputDirCount = 5;
constexpr int32_t kMenuInputCount = 8;

class qzMenuAction : public qzComponent {
public:
    static constexpr float kRepeatDelay = 0.3f;      // after a fresh press, seconds
    static constexpr float kFastRepeatDelay = 0.125f;  // between moves while held

    qzMenuAction(qzMenuManager* manager, int32_t key);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    virtual void HandleInput(int32_t input, bool held);
    virtual void StopRepeat() { m_repeatTimer = -1.0f; }

    void SetLink(int32_t dir, int32_t key);
    int32_t GetLink(int32_t dir) const;
    void ResetRepeat(bool fast);

    bool m_seen = false;  // HandleInput ran since the last Update
    float m_repeatDelay = 0.0f;
    int32_t m_links[kMenuInputDirCount] = {};
    int32_t m_key;
    qzMenuManager* m_manager;
    float m_repeatTimer = -1.0f;  // -1: stopped
    int32_t m_spare = 0;
};
