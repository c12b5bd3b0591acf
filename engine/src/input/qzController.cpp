#include "qzController.h"

void qzController::Reset() { *this = qzController(); }

void qzController::SetChromaEffect(uint32_t) {}
