/*
 * Resetting assigns a fresh object, so the header's member initialisers are the defaults.
 */
#include "qzController.h"

void qzController::Reset() { *this = qzController(); }
