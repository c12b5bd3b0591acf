/*
 * Loads the input as a recording, replays it into a controller bound to a small built-in map, and
 * writes it out again to compare the records. The map and the controller must be ready before the
 * recorder is attached and loaded. A refused recording must leave the recorder empty.
 */
#include <cstring>

#include "qzController.h"
#include "qzControllerActRecorder.h"
#include "qzFuzzTargets.h"
#include "qzInputMap.h"

namespace {
// Eight steps of 0.25 cover 2.0 of replay time.
constexpr int kReplayFrames = 8;
constexpr float kStep = 0.25f;  // large steps reach late records in few frames
}  // namespace

int qzFuzzRecording(const uint8_t* data, size_t size) {
    // A map of two empty actions: the recording's indices are checked against it.
    alignas(4) uint8_t image[qzInputMap::kHeaderSize + 2 * sizeof(qzInputAction)] = {};
    const uint32_t header[] = {0, 2, qzInputMap::kHeaderSize};
    memcpy(image, header, sizeof(header));
    qzController controller;
    controller.Reset();
    controller.BindActions(qzInputMap::FixUp(image, sizeof(image), "fuzz map"));

    qzControllerActRecorder recorder;
    recorder.Attach(&controller);
    if (!recorder.Load(data, size)) {
        if (recorder.GetRecordCount() != 0) qzFuzzFail("Recording", "a refused recording kept records");
        return 0;
    }
    // The records follow 12 bytes and take 8 each, so 3 of them need 36. The 8ull makes the sum
    // 64-bit, so a large count cannot wrap round and pass.
    if (12 + 8ull * recorder.GetRecordCount() > size) qzFuzzFail("Recording", "records beyond the block");
    recorder.SetReplay(true, true);
    for (int frame = 0; frame < kReplayFrames; ++frame) {
        recorder.Update(kStep);
        // The map has actions 0 and 1; -1 and 2 ask for one just outside it on either side.
        for (int32_t action = -1; action <= 2; ++action) {
            controller.GetActionValue(action);
            controller.GetActionDownTime(action);
            controller.WasActionReleased(action);
        }
    }
    uint8_t* block = nullptr;
    // The first 12 bytes are left out of the comparison, and the length is tested first so that
    // memcmp stays inside both blocks.
    const uint32_t saved = recorder.Serialize(&block);
    // Bytes after the records are not part of the recording.
    const bool same = saved == 12 + 8ull * recorder.GetRecordCount() && memcmp(block + 12, data + 12, saved - 12) == 0;
    // Freed before the verdict, because qzFuzzFail does not return.
    qzFileReader::FreeBuffer(block);
    if (!same) qzFuzzFail("Recording", "a loaded recording does not serialise back to its records");
    return 0;
}
