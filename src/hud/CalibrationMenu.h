#pragma once
// The screen-size (kind 0) and brightness (kind 1) calibration panel. (Its picture and input come with the
// calibration screen; until then it opens and reports itself closed when its owner closes it.)
#include <cstdint>

#include "qzObject.h"

class qzMenuManager;

class CalibrationMenu : public qzComponent {
public:
    enum Kind : int32_t { kKind_ScreenSize = 0, kKind_Brightness = 1 };

    CalibrationMenu(qzMenuManager* menu, int32_t kind) : m_pMenu(menu), m_mode(kind) {}
    void Update(float) override {}
    bool IsFinished() const { return m_closed != 0; }

    qzMenuManager* m_pMenu;
    uint8_t m_closed = 0;  // polled by the owner
    int32_t m_mode;
};
