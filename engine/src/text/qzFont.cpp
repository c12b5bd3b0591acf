#include "qzFont.h"

uint32_t qzFont::s_destroyAllCount = 0;

void qzFont::DestroyAll() { ++s_destroyAllCount; }
