// Reclaiming JACK server slots, on a registry file of the test's own laid out
// as JACK lays it out: a test server's slot counts as live only while a jackd
// serving that name holds it, and no other server's slot is touched.
#include "jack_registry.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    // The six 32-bit header words fill the 24 bytes before the first slot, and eight slots of 264
    // bytes then end at 24 + 2112 = 2136.
    constexpr int first_slot = 24, slot_size = 264, slots = 8, entry_size = 268, registry_size = 70744;

    // One slot of the table and what should become of it: pid, uid and server are written into the
    // registry, stays is the expected outcome and what names the case in a failure.
    struct slot
    {
        const char* what;
        std::string server;   // as jackd names it
        pid_t pid;
        bool stays;
        // Last and with a default, so only the case of another user has to give it.
        uid_t uid = getuid();
    };

    // Finds the program through PATH and returns its process id, or -1 when it could not be
    // started. The arguments come by value because argv needs writable characters.
    pid_t start (std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        // The order matters: output goes to /dev/null first, then errors are made a copy of it.
        posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&quiet, 1, 2);
        pid_t pid = -1;
        if (posix_spawnp (&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&quiet);
        return pid;
    }

    // Empty when there is no such process.
    std::string program (pid_t pid)
    {
        std::ifstream comm ("/proc/" + std::to_string (pid) + "/comm");
        std::string name;
        std::getline (comm, name);
        return name;
    }

    // Waits without a limit, so the process must be one that ends on SIGTERM.
    void end (pid_t pid)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }
}

TEST (jack_registry, clears_test_server_slots_not_held_by_a_jackd_serving_them)
{
    // A real jackd serving a test server's name whose number no display takes;
    // it dies with the test, also a killed one.
    const auto live = e2e::jack_test_server_prefix + std::to_string (1000000 + getpid());
    const pid_t jackd = start ({ "setpriv", "--pdeathsig", "KILL",
                                 "jackd", "-n", live, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512" });
    ASSERT_GT (jackd, 0);
    // setpriv becomes jackd in the same process.
    while (program (jackd) == "setpriv")
        usleep (1000);
    // The wait above ends at any name but setpriv's, so this makes sure that it was jackd that
    // took over.
    ASSERT_EQ (program (jackd), "jackd");
    const pid_t gone = start ({ "true" });
    ASSERT_GT (gone, 0);
    // Reaped, so that its id no longer names a process.
    waitpid (gone, nullptr, 0);

    // Cases that look alike differ in one point: jackd's id stands under two names, so the
    // program's name alone cannot decide, and "94x" has the right prefix but no pure number after
    // it.
    const slot cases[] = {
        { "a test server's name, held by a living process that is no jackd", "pexal-e2e-91", getpid(), false },
        { "a test server's name, its process gone", "pexal-e2e-92", gone, false },
        { "a test server's name, held by a jackd serving another name", "pexal-e2e-93", jackd, false },
        { "a jackd serving that test server's name", live, jackd, true },
        { "another server, held by a living process", "studio", getpid(), true },
        { "another server, its process gone", "studio2", gone, true },
        { "not a test server's name", "pexal-e2e-94x", getpid(), true },
        { "another user's test server, its process gone", "pexal-e2e-95", gone, true, getuid() + 1 },
    };
    // The loops below use one index for cases and slots.
    static_assert (std::size (cases) == slots);

    // The header: magic "JACK", protocol, type, size, header length, entry length.
    std::vector<char> table ((size_t) registry_size, 0);
    // The fifth word is 2136, the end of the slots. Reclaiming checks it along with the magic and
    // leaves the table alone if either differs.
    const std::uint32_t header[] = { 0x4a41434bu, 0, 1, registry_size, first_slot + slots * slot_size, entry_size };
    std::memcpy (table.data(), header, sizeof (header));
    for (int i = 0; i < slots; ++i)
    {
        auto* at = table.data() + first_slot + i * slot_size;
        std::memcpy (at, &cases[i].pid, sizeof (pid_t));
        // For user 1000 the first slot reads "jack-1000:pexal-e2e-91:". The closing colon is part
        // of the form, and the bytes after the name stay zero.
        std::strcpy (at + sizeof (pid_t), ("jack-" + std::to_string (cases[i].uid) + ":" + cases[i].server + ":").c_str());
    }
    const auto registry = juce::File::createTempFile ("jack-shm-registry");
    ASSERT_TRUE (registry.replaceWithData (table.data(), table.size()));

    e2e::reclaim_stale_jack_servers (registry.getFullPathName().toStdString());
    // 0 means still running. Had jackd ended, its slot would rightly be cleared and the live case
    // would fail for another reason.
    ASSERT_EQ (waitpid (jackd, nullptr, WNOHANG), 0) << "jackd ended before its slot was judged";

    juce::MemoryBlock after;
    ASSERT_TRUE (registry.loadFileAsData (after));
    // Must hold before the loop takes pointers into the data read back.
    ASSERT_EQ (after.getSize(), table.size());
    for (int i = 0; i < slots; ++i)
    {
        // Slot 2, for example, starts at 24 + 2 * 264 = 552. All 264 bytes are compared, so a slot
        // with only its process id cleared would fail too.
        const auto* was = table.data() + first_slot + i * slot_size;
        const auto* now = static_cast<const char*> (after.getData()) + first_slot + i * slot_size;
        if (cases[i].stays)
            EXPECT_EQ (std::memcmp (now, was, slot_size), 0) << cases[i].what << ": cleared";
        else
            EXPECT_EQ (std::vector<char> (now, now + slot_size), std::vector<char> (slot_size, 0)) << cases[i].what << ": kept";
    }
    EXPECT_EQ (std::memcmp (after.getData(), table.data(), first_slot), 0) << "the header changed";

    registry.deleteFile();
    end (jackd);
}
