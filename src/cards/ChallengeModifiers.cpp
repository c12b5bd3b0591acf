/*
 * Defines the one modifier set that IsChallengeModifierOn reads.
 */
#include "cards/ChallengeModifiers.h"

ChallengeModifiers g_challengeModifiers;
