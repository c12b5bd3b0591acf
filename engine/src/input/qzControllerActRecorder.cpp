#include "qzControllerActRecorder.h"

void qzControllerActRecorder::Update(float) { ++m_updateCount; }
