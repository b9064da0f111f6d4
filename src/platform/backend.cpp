// The backend in use, and whether its display went away.
#include "platform/backend.h"

namespace {
const Platform* backend_in_use = &platform_headless;
std::atomic<bool> display_lost{false};
}  // namespace

const Platform& platform() { return *backend_in_use; }
void platform_use(const Platform* backend) { backend_in_use = backend; }

bool platform_display_lost() { return display_lost.load(); }
void platform_display_lost_set() { display_lost.store(true); }
