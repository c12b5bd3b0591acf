#pragma once
// The vignettes build their tweens finished: linear over 1 s, from 0 by 1, at its end.
#include "qzTween.h"

inline qzTween FinishedCinemaTween() {
    qzTween tween;
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(qzTween::kLinear, 1.0f);
    tween.m_t = 1.0f;
    tween.m_value = tween.m_previous = 1.0f;
    return tween;
}
