#pragma once
// The sound system for gameplay tests: "sound.fev" written into the data folder with every numbered event
// the game plays (each a short tone) in one group, started and its group loaded.
#include <cstdint>

#include "tables/NamedSoundEvents.h"
#include "qzSoundManager.h"

// Every event id, the named ones after the numbered ones.
constexpr uint32_t kNumberedSoundEvents = uint32_t(NamedSoundEvents::kTotalEvents);

class qzTempFolder;

// group receives the group record the manager keeps pointing at; it must outlive the sound system. Answers
// whether the group loaded. The caller releases the manager (qzSoundManager::Release) at the end.
bool StartNumberedSound(const qzTempFolder& folder, qzSoundGroup* group);
