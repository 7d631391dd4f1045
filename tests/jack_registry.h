#pragma once

// JACK's machine-wide registry of servers, as the end-to-end tests meet it.

#include <string>

namespace e2e
{
    // The tests name their JACK servers this, followed by their display's number.
    constexpr const char* jack_test_server_prefix = "pexal-e2e-";

    // JACK keeps eight server slots in its shared-memory registry file and frees
    // a slot only when a server of the same name starts and finds the slot's
    // process gone. A killed test server leaves its slot, and once its process
    // id is reused the name stays taken, so this clears every slot of this
    // user's test servers whose process is not a jackd serving that name.
    // Slots of other servers are left alone.
    void reclaim_stale_jack_servers (const std::string& registry = "/dev/shm/jack-shm-registry");
}
