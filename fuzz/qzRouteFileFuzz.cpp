#include <string>

#include "game/Route.h"
#include "qzInput.h"
#include "qzFuzzTargets.h"

// The headless run's route text: a refused route keeps no segment; an accepted one names a controller that exists
// for each segment.
int qzFuzzRouteFile(const uint8_t* data, size_t size) {
    Route route;
    std::string error;
    const bool read = route.Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &error);
    if (!read) {
        if (!route.m_segments.empty()) qzFuzzFail("RouteFile", "a refused route kept segments");
        if (error.empty()) qzFuzzFail("RouteFile", "a refused route gave no reason");
        return 0;
    }
    for (const RouteSegment& segment : route.m_segments) {
        if (segment.m_channel < 0 || segment.m_channel >= QZ_CONTROLLERS_MAX) {
            qzFuzzFail("RouteFile", "a segment's channel names no controller");
        }
    }
    return 0;
}
